// A value held as text with typed access.
//
// Writing AsString stores the text (right-trimmed of blanks when
// EraseLastBlank is on) when it differs from the stored one, and then fires
// OnChange. AsInteger and AsDouble read the text by the system's
// conversions (a text that is not a number reads as 0); AsDouble writes
// FloatToStrFixed(5, 2): 1.5 becomes " 1.50". AsBoolean is AsInteger <> 0,
// written as "1" or "0".
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"

class cQELValueField {
 public:
  using TNotifyEvent = std::function<void(cQELValueField* Sender)>;

  explicit cQELValueField(bool EraseLastBlank = false) : FEraseLastBlank(EraseLastBlank) {}
  virtual ~cQELValueField() = default;
  cQELValueField(const cQELValueField&) = delete;
  cQELValueField& operator=(const cQELValueField&) = delete;

  String AsString() const { return doGetAsString(); }
  void SetAsString(const String& value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  double AsDouble() const;
  void SetAsDouble(double value);
  bool AsBoolean() const { return AsInteger() != 0; }
  void SetAsBoolean(bool value);

  bool EraseLastBlank() const { return FEraseLastBlank; }
  // Switching it on trims the stored text at once.
  void SetEraseLastBlank(bool value);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

 protected:
  virtual void doChange() {
    if (FOnChange) FOnChange(this);
  }
  virtual String doGetAsString() const = 0;
  virtual void doSetAsString(const String& value) = 0;

 private:
  TNotifyEvent FOnChange;
  bool FEraseLastBlank;
};

// A value field that keeps its text itself.
class cQELStrValueField : public cQELValueField {
 public:
  explicit cQELStrValueField(const String& Value = String(), bool EraseLastBlank = false);

 protected:
  String doGetAsString() const override { return FValue; }
  void doSetAsString(const String& value) override { FValue = value; }

 private:
  String FValue;
};

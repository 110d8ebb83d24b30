// TCtrlDtaServer: the abstract source of list and combo controls. It feeds
// them lines of text and keeps their selection in step: controls register
// an action function, and a change made through one control is passed to
// all the others.
//
// Action functions get (server, event, parameter): event 0 selects the item
// of the parameter, 1 the server goes away, 2 fill again. A registered
// control that is freed leaves the list by itself (free notification).
//
// Descendants hold the data: they override the item count and text, the
// selected index and, when they can change data, Clear and SetItem; the
// base refuses those with TCtrlDtaSrvExp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/StringList.h"
#include "core/text/text.h"
#include "platform/qt/component.h"

class TCtrlDtaSrvExp : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "TCtrlDtaSrvExp"; }
};

class TCtrlDtaServer;

constexpr int32_t kDtaSrvSelect = 0;
constexpr int32_t kDtaSrvGone = 1;
constexpr int32_t kDtaSrvRefill = 2;

using TCtrlDtaServerAction = std::function<void(TCtrlDtaServer* Sender, int32_t Event, int32_t Param)>;
using TCtrlDtaGetCountEvent = std::function<void(TCtrlDtaServer* Sender, int32_t& Count)>;
using TCtrlDtaGetItemEvent =
    std::function<void(TCtrlDtaServer* Sender, int32_t Index, String& Text, const String& Default)>;

class TCtrlDtaServer : public platform::qt::TComponent {
 public:
  explicit TCtrlDtaServer(platform::qt::TComponent* AOwner = nullptr);
  // Tells every registered control that the server goes away (event 1).
  ~TCtrlDtaServer() override;

  // Descendants' data (the base has none).
  virtual void SetItemIndex(int32_t Index);
  virtual int32_t DataItemCount() const;
  virtual String DataItem(int32_t Index) const;
  // The first index whose item text, cut to the length of Text and
  // lower-cased one to one, equals Text; -1 when none.
  virtual int32_t IndexOf(const String& Text) const;
  // The base raises "TCtrlDtaServer->Cannot Clear Data".
  virtual void Clear();
  virtual void ReShow();
  // The base raises "TCtrlDtaServer->Cannot Save Data".
  virtual void SetItem(int32_t Index, const String& Text);
  virtual int32_t GetItemIndex() const;

  int32_t ItemIndex() const { return GetItemIndex(); }
  // Registers the control unless it is registered; removes it.
  void AddActionFunc(platform::qt::TComponent* Control, TCtrlDtaServerAction Func);
  void DelActionFunc(platform::qt::TComponent* Control);
  int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
  // A control changed the selection: logs "SelChange (Idx=<index>)" at
  // debug, sets the selected index, then sends event 0 with the index to
  // every other control.
  void SelChange(platform::qt::TComponent* Control, int32_t Index);
  // Sends the event to every registered control but Except.
  void NotifyControls(platform::qt::TComponent* Except, int32_t Event, int32_t Param);

  // The data's count and text, through the events when they are set (0 and
  // empty in design mode).
  int32_t GetItemCount() const;
  String GetItem(int32_t Index) const;
  void* InternGetObject(int32_t Index) const;
  // Clears the lines and adds every item in index order.
  void FillInStrList(TStringList& Strings) const;
  // Clear, then SetItem for every line in order.
  void SaveStrList(const TStringList& Strings);

  TCtrlDtaGetCountEvent GetCountEvent;
  TCtrlDtaGetItemEvent GetItemEvent;

  void Notification(platform::qt::TComponent* Component, platform::qt::TOperation Operation) override;

 private:
  struct TQELControls {
    platform::qt::TComponent* Control;
    TCtrlDtaServerAction Func;
  };
  std::vector<TQELControls> FControls;
};

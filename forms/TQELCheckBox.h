// TQELCheckBox: a check box that keeps its state in an ini file.
//
// With an ini section (IniFile, or IniLink's) and IniKey, it reads the key
// as a boolean (its current state as default) in Loaded, on the link's
// message 2049 and when the link is assigned; it writes its state through
// the section's automatic saving on 2050 and when it is freed. Nothing
// happens without an ini section or key.
#pragma once

#include <QCheckBox>

#include "core/config/QELIniFiles.h"
#include "core/text/text.h"
#include "forms/TIniControlLink.h"
#include "platform/qt/component.h"

class TQELCheckBox : public QCheckBox, public platform::qt::TComponent {
 public:
  // The parent defaults to the owner when that is a widget.
  explicit TQELCheckBox(platform::qt::TComponent* AOwner = nullptr, QWidget* Parent = nullptr);
  // Saves to the ini file.
  ~TQELCheckBox() override;

  TUrExtIniFile* IniFile() const { return FIni.IniFile(); }
  void SetIniFile(TUrExtIniFile* IniFile) { FIni.SetIniFile(IniFile); }
  TIniFileLink* IniLink() const { return FIni.IniLink(); }
  // Joins the link and loads from it.
  void SetIniLink(TIniFileLink* Link);
  const String& IniKey() const { return FIniKey; }
  void SetIniKey(const String& Key) { FIniKey = Key; }

  bool Checked() const { return isChecked(); }
  void SetChecked(bool Value) { setChecked(Value); }

  // Answer whether an ini section and a key were there.
  bool LoadFromIniFile();
  bool SaveToIniFile();
  // After a form built the box: the state from the ini file.
  void Loaded() { LoadFromIniFile(); }

 protected:
  bool event(QEvent* Event) override;

 private:
  TIniControlLink FIni;
  String FIniKey;
};

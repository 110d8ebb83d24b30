/*
 * Binds a check box to an ini key through TIniControlLink: its checked state is loaded from and
 * saved to the active section.
 */
#include "forms/TQELCheckBox.h"

#include "forms/ControlParent.h"
#include "platform/qt/guard.h"
#include "platform/qt/window_message.h"

TQELCheckBox::TQELCheckBox(platform::qt::TComponent* AOwner, QWidget* Parent)
    : QCheckBox(ControlParent(Parent, AOwner)), TComponent(AOwner), FIni(this) {}

TQELCheckBox::~TQELCheckBox() {
  // Exceptions are caught because one escaping a destructor would end the program.
  try {
    SaveToIniFile();
  } catch (...) {
    // A box that cannot save is freed all the same.
  }
}

void TQELCheckBox::SetIniLink(TIniFileLink* Link) {
  // Reassigning the same link neither rejoins nor reloads.
  if (Link == FIni.IniLink()) return;
  FIni.SetIniLink(Link);
  if (Link != nullptr) LoadFromIniFile();
}

bool TQELCheckBox::LoadFromIniFile() {
  TUrExtIniFile* ini = FIni.Active();
  if (ini == nullptr || FIniKey.empty()) return false;
  // The current state is the default, so a missing key leaves the box unchanged.
  setChecked(ini->ReadBool(FIniKey, isChecked()));
  return true;
}

bool TQELCheckBox::SaveToIniFile() {
  TUrExtIniFile* ini = FIni.Active();
  if (ini == nullptr || FIniKey.empty()) return false;
  ini->AutoWriteBool(FIniKey, isChecked());
  return true;
}

bool TQELCheckBox::event(QEvent* Event) {
  if (FIni.HandleMessage(Event, [this] { LoadFromIniFile(); }, [this] { SaveToIniFile(); })) return true;
  return QCheckBox::event(Event);
}

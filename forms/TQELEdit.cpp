#include "forms/TQELEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "core/strings/Conversions.h"
#include "core/text/case_map.h"
#include "forms/ControlParent.h"
#include "platform/qt/guard.h"
#include "platform/qt/window_message.h"

using platform::qt::Guard;

namespace {

// The field that is taking the focus back after a failed check: the field
// it takes the focus from does not check itself meanwhile.
QPointer<TQELEdit> g_taking_focus_back;

QString ToQ(const String& Text) { return QString::fromStdU16String(Text); }

}  // namespace

TQELEdit::TQELEdit(platform::qt::TComponent* AOwner, QWidget* Parent)
    : QLineEdit(ControlParent(Parent, AOwner)), TComponent(AOwner), FIni(this) {
  FFieldDef.OnChange = [this](TQELFieldDef*) { FieldDefChanged(); };
  // Text the user pastes or composes keeps the kind's case too.
  platform::qt::GuardedConnect(this, &QLineEdit::textEdited, this, [this](const QString&) { ApplyCharCase(); });
}

TQELEdit::~TQELEdit() {
  try {
    SaveToIniFile();
  } catch (...) {
    // A field that cannot save is freed all the same.
  }
}

void TQELEdit::SetIniLink(TIniFileLink* Link) {
  if (Link == FIni.IniLink()) return;
  FIni.SetIniLink(Link);
  if (Link != nullptr) LoadFromIniFile();
}

String TQELEdit::CaseOf(const String& Text) const {
  if (EditType() == etAlphaGross) return UpperCase(Text);
  if (EditType() == etAlphaKlein) return LowerCase(Text);
  return Text;
}

void TQELEdit::SetText(const String& Value) { setText(ToQ(CaseOf(FFieldDef.FormatForDisplay(Value)))); }

void TQELEdit::SetTextAsInt(int32_t Value) { SetText(IntToString(Value)); }

int32_t TQELEdit::TextAsInt() {
  Validate();
  return StrToInt(regularText());
}

bool TQELEdit::IsValid() {
  return FFieldDef.IsValid(this, Text(), [this](const String& T) { SetText(T); });
}

void TQELEdit::Validate() {
  FFieldDef.Validate(this, Text(), [this](const String& T) { SetText(T); }, this);
}

bool TQELEdit::LoadFromIniFile() {
  TUrExtIniFile* ini = FIni.Active();
  if (ini == nullptr || FIniKey.empty()) return false;
  SetText(ini->ReadString(FIniKey, Text()));
  return true;
}

bool TQELEdit::SaveToIniFile() {
  TUrExtIniFile* ini = FIni.Active();
  if (ini == nullptr || FIniKey.empty()) return false;
  ini->AutoWriteString(FIniKey, FFieldDef.FormatForDisplay(Text()));
  return true;
}

void TQELEdit::Loaded() {
  ApplyCharCase();
  LoadFromIniFile();
}

void TQELEdit::FieldDefChanged() {
  ApplyCharCase();
  ShowFormatted();
}

void TQELEdit::ShowFormatted() {
  // A reformat is no edit of the user: the modified flag stays.
  const bool modified = isModified();
  const QString shown = ToQ(CaseOf(FFieldDef.FormatForDisplay(Text())));
  if (shown != text()) setText(shown);
  setModified(modified);
}

void TQELEdit::ApplyCharCase() {
  const String current = Text();
  const String cased = CaseOf(current);
  if (cased == current) return;
  // The case mapping is one to one, so the cursor and selection stay put.
  const int cursor = cursorPosition();
  const bool modified = isModified();
  setText(ToQ(cased));
  setCursorPosition(cursor);
  setModified(modified);
}

void TQELEdit::TakeFocus() {
  if (FLeaving) {
    FWantsFocus = true;
    return;
  }
  if (isEnabled() && isVisible()) setFocus(Qt::OtherFocusReason);
}

void TQELEdit::TakeFocusBack() {
  g_taking_focus_back = this;
  QTimer::singleShot(0, this, [this] {
    g_taking_focus_back = this;
    setFocus(Qt::OtherFocusReason);
    g_taking_focus_back = nullptr;
  });
}

bool TQELEdit::event(QEvent* Event) {
  if (FIni.HandleMessage(Event, [this] { LoadFromIniFile(); }, [this] { SaveToIniFile(); })) return true;
  return QLineEdit::event(Event);
}

void TQELEdit::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  const Qt::KeyboardModifiers shift = Event->modifiers();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (shift & Qt::ShiftModifier) {
      selectAll();
      return;
    }
    int k = key;
    if (OnEnterCharPressed) Guard([&] { OnEnterCharPressed(this, k, shift); });
    if (k == 0) return;
    if (EnterIsNext) {
      QWidget* target = parentWidget() != nullptr ? parentWidget() : window();
      QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
      return;
    }
    QLineEdit::keyPressEvent(Event);
    return;
  }
  if (key == Qt::Key_Escape) {
    int k = key;
    if (OnEscapeChar) Guard([&] { OnEscapeChar(this, k, shift); });
    if (k == 0) return;
    QLineEdit::keyPressEvent(Event);
    return;
  }
  if (key == Qt::Key_F2 && !text().isEmpty()) {
    SetText(String());
    selectAll();
    setModified(true);
    return;
  }
  const String typed = Event->text().toStdU16String();
  const String cased = CaseOf(typed);
  if (cased == typed) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  // The character in the kind's case, typed as such (undo and the modified
  // flag stay the edit's own).
  QKeyEvent casedEvent(Event->type(), key, shift, ToQ(cased), Event->isAutoRepeat(), Event->count());
  QLineEdit::keyPressEvent(&casedEvent);
  Event->setAccepted(casedEvent.isAccepted());
}

void TQELEdit::focusOutEvent(QFocusEvent* Event) {
  // Another window or a pop-up taking the focus is no leaving of the field.
  const bool leaving = Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason;
  if (!leaving) {
    QLineEdit::focusOutEvent(Event);
    return;
  }
  const bool check = FFieldDef.ValidateOnExit() && (g_taking_focus_back == nullptr || g_taking_focus_back == this);
  FLeaving = true;
  FWantsFocus = false;
  const bool ok = Guard([&] {
    ShowFormatted();  // the blank replacement, shown formatted
    if (check) Validate();
  });
  FLeaving = false;
  QLineEdit::focusOutEvent(Event);
  if (!ok) {
    if (FWantsFocus) TakeFocusBack();
    return;
  }
  ShowFormatted();
}

void TQELEdit::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange) {
    QPalette colours = palette();
    if (!isEnabled()) {
      QColor current = colours.color(QPalette::Active, QPalette::Base);
      // The button colour stands for the window colour (a field disabled
      // twice keeps its first colour).
      if (current == colours.color(QPalette::Active, QPalette::Button))
        current = QApplication::palette().color(QPalette::Active, QPalette::Base);
      FEnabledColor = current;
      colours.setColor(QPalette::Base, colours.color(QPalette::Active, QPalette::Button));
      setPalette(colours);
    } else if (FEnabledColor.isValid()) {
      colours.setColor(QPalette::Base, FEnabledColor);
      setPalette(colours);
    }
  }
  QLineEdit::changeEvent(Event);
}

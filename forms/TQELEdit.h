// TQELEdit: the text field of the toolkit, a QLineEdit with a field
// definition (TQELFieldDef: kind, range, empty-field rules, formats).
//
// Text shows FormatForDisplay of what is set; regularText gives the text
// with "." as decimal separator for the number kinds. The field keeps the
// character case of its kind (upper for etAlphaGross, lower for
// etAlphaKlein) while the user types or pastes, without moving the cursor.
//
// Leaving the field: the blank replacement is applied and shown formatted;
// with ValidateOnExit the field is checked. Qt cannot refuse a change of the
// focus, so a field that fails takes the focus back as soon as the change
// is over (moving to its tab page first), and the handler guard shows the
// failure's message (platform/qt/guard.h). While a field takes the focus
// back, the field it takes it from does not check itself, so two invalid
// fields never pass the focus to and fro. After leaving, the text is shown
// formatted again.
//
// Keys: Shift+Enter selects the whole text (and goes no further); Enter
// first fires OnEnterCharPressed (which may clear the key: then nothing more
// happens) and, with EnterIsNext, moves to the next control (a Tab key press
// posted to the parent); Escape fires OnEscapeChar (a cleared key goes no
// further); F2 on a non-empty field empties it (showing the formatted empty
// value), selects the result and marks the field modified. Return and the
// keypad's Enter are the same key.
//
// Disabled, the field is painted with the button colour; enabled again, it
// gets back the colour it had.
//
// Ini file: with an ini section (IniFile, or IniLink's) and IniKey, the
// field loads its text from the key (the current text as default) on the
// link's message 2049, when the link is assigned and in Loaded; it saves
// FormatForDisplay of its text (through the section's automatic saving) on
// 2050 and when it is freed.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <functional>

#include "core/config/QELIniFiles.h"
#include "core/text/text.h"
#include "forms/TIniControlLink.h"
#include "forms/TQELFieldDef.h"
#include "platform/qt/component.h"

class TQELEdit : public QLineEdit, public platform::qt::TComponent {
 public:
  // Key is a Qt key code; set it to 0 to swallow the key.
  using TQELKeyEvent = std::function<void(TQELEdit* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

  // The parent defaults to the owner when that is a widget.
  explicit TQELEdit(platform::qt::TComponent* AOwner = nullptr, QWidget* Parent = nullptr);
  // Saves to the ini file.
  ~TQELEdit() override;

  // The field definition; changing what affects formatting shows the text
  // formatted anew (changing EditType also sets the character case).
  TQELFieldDef& FieldDef() { return FFieldDef; }
  const TQELFieldDef& FieldDef() const { return FFieldDef; }
  TEditTypen EditType() const { return FFieldDef.EditType(); }
  void SetEditType(TEditTypen Value) { FFieldDef.SetEditType(Value); }

  // The published properties of the edit itself.
  bool Translate = false;
  bool EnterIsNext = false;
  TQELKeyEvent OnEnterCharPressed;
  TQELKeyEvent OnEscapeChar;

  TUrExtIniFile* IniFile() const { return FIni.IniFile(); }
  void SetIniFile(TUrExtIniFile* IniFile) { FIni.SetIniFile(IniFile); }
  TIniFileLink* IniLink() const { return FIni.IniLink(); }
  // Joins the link and loads from it.
  void SetIniLink(TIniFileLink* Link);
  const String& IniKey() const { return FIniKey; }
  void SetIniKey(const String& Key) { FIniKey = Key; }

  // The text shown, and setting it (shown as FormatForDisplay of the value).
  String Text() const { return text().toStdU16String(); }
  void SetText(const String& Value);
  // The text with "." as decimal separator (number kinds); setting it is
  // SetText.
  String regularText() const { return FFieldDef.getRegularText(Text()); }
  void SetregularText(const String& Value) { SetText(Value); }
  // Validate, then the text read as an integer (EConvertError when it is
  // none); setting it shows the decimal text.
  int32_t TextAsInt();
  void SetTextAsInt(int32_t Value);

  bool IsValid();
  // Raises EQELEdValidate (after showing the field) when it is not valid.
  virtual void Validate();

  // Loads the text from the ini key; false without ini section or key.
  bool LoadFromIniFile();
  // Saves FormatForDisplay of the text; false without ini section or key.
  bool SaveToIniFile();
  // The steps after a form built the field: the character case of the
  // kind, then the text from the ini file.
  void Loaded();

  // Takes the focus: at once, or, while the field is losing it, as soon as
  // that change is over.
  void TakeFocus();

 protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void FieldDefChanged();
  // Shows FormatForDisplay of the text (in the kind's case).
  void ShowFormatted();
  void ApplyCharCase();
  String CaseOf(const String& Text) const;
  void TakeFocusBack();

  TQELFieldDef FFieldDef;
  TIniControlLink FIni;
  String FIniKey;
  QColor FEnabledColor;      // the colour to restore when enabled
  bool FLeaving = false;     // inside focusOutEvent
  bool FWantsFocus = false;  // a failed check asked for the focus while leaving
};

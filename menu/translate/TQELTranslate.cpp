/*
 * Implements the window translator: SetIniFile, SetSprache, TestForChangedSprache and
 * SetDesignMode all end in TranslateOwner, which walks the owner's component tree and sends every
 * text through ReadText. ReadText is the one place that reads WIniFile, so the design-mode
 * write-back and the apostrophe rule apply alike to captions, header sections, radio items and
 * GetString messages. Section names are built from FStrSprache, so SetCurrentSprache has to run
 * before any translation. The folder override below is one static shared by every translator and
 * by cExpertCode.
 */
#include "menu/translate/TQELTranslate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

#include "core/config/QELInFGl.h"
#include "core/strings/Conversions.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "platform/win/user_info.h"

using platform::qt::TComponent;

namespace {

// Set only through SetProgramFolder; while empty, ProgramFolder answers the running program's
// folder.
String g_programFolder;

// What the translator does with a component.
enum class TransKind { kOther, kCaption, kHeader, kRadioGroup };

// The kind of a widget by its Qt class chain (the widget's own class first).
TransKind KindOfQtClass(const QWidget* widget) {
  // Walking from the widget's own class up through superClass lets a subclass such as QPushButton
  // or QCheckBox match through its base QAbstractButton.
  for (const QMetaObject* meta = widget->metaObject(); meta != nullptr; meta = meta->superClass()) {
    const QByteArray name(meta->className());
    if (name == "QAbstractButton" || name == "QLabel" || name == "QGroupBox") return TransKind::kCaption;
    if (name == "QHeaderView") return TransKind::kHeader;
  }
  return TransKind::kOther;
}

// The platform classes are tested first: a TRadioGroup must be caught before the Qt chain so that
// its items are translated and its owned components skipped, and a form counts as a caption
// component whatever its Qt class.
TransKind KindOf(TComponent* component) {
  if (dynamic_cast<platform::qt::TRadioGroup*>(component) != nullptr) return TransKind::kRadioGroup;
  if (dynamic_cast<platform::qt::TForm*>(component) != nullptr) return TransKind::kCaption;
  if (auto* widget = dynamic_cast<QWidget*>(component)) return KindOfQtClass(widget);
  return TransKind::kOther;
}

// The casts run in the same order as in SetCaptionOf, so the text read as the default is the
// property that is later written back; any other component gives an empty default.
String CaptionOf(TComponent* component) {
  if (auto* form = dynamic_cast<platform::qt::TForm*>(component)) return form->Caption();
  if (auto* button = dynamic_cast<QAbstractButton*>(component)) return button->text().toStdU16String();
  if (auto* label = dynamic_cast<QLabel*>(component)) return label->text().toStdU16String();
  if (auto* group = dynamic_cast<QGroupBox*>(component)) return group->title().toStdU16String();
  return String();
}

void SetCaptionOf(TComponent* component, const String& caption) {
  const QString text = QString::fromStdU16String(caption);
  if (auto* form = dynamic_cast<platform::qt::TForm*>(component)) form->SetCaption(caption);
  else if (auto* button = dynamic_cast<QAbstractButton*>(component)) button->setText(text);
  else if (auto* label = dynamic_cast<QLabel*>(component)) label->setText(text);
  else if (auto* group = dynamic_cast<QGroupBox*>(component)) group->setTitle(text);
}

// QApplication::beep needs a widget application; with only a QCoreApplication, or none, the beep
// is skipped.
void Beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace

TQELTranslate::TQELTranslate(TComponent* AOwner) : TComponent(AOwner), FMiniLogin(std::make_unique<TMiniLogin>()) {}

TQELTranslate::~TQELTranslate() = default;

// The translator is owned by AOwner, and SetIniFile translates the owner at once, so this has to
// be called after the owner's controls exist.
TQELTranslate* TQELTranslate::GetInstance(TComponent* AOwner, const String& IniName) {
  auto* translator = new TQELTranslate(AOwner);
  translator->SetIniFile(IniName);
  return translator;
}

String TQELTranslate::ProgramFolder() { return g_programFolder.empty() ? GetProgramFolder() : g_programFolder; }

void TQELTranslate::SetProgramFolder(const String& Folder) { g_programFolder = Folder; }

// Example: a user language "fr_CH.UTF-8" gives "FR" and so 2; "de_CH" or an empty value gives 1.
int32_t TQELTranslate::SystemSprache() {
  const String language = UpperCase(Utf8ToUnicode(platform::UserLanguage()).substr(0, 2));
  if (language == u"FR") return 2;
  if (language == u"IT") return 3;
  return 1;
}

// Trace of "'It''s'": i=0 deletes the first quote ("It''s'"), i=2 deletes one of the pair
// ("It's'"), i=4 deletes the last ("It's"). A text that does not start with a quote, such as
// "It's", is returned unchanged.
String TQELTranslate::RemoveApostrophes(const String& Text) {
  if (Text.empty() || Text.front() != u'\'') return Text;
  String text = Text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\'') text.erase(i, 1);  // the character after it is passed over
  }
  return text;
}

// The early return needs both the same name and an open file. An empty name still runs through: no
// file is opened, the system language is taken, and TranslateOwner does nothing. The language is
// read only while none is set, so a language set by SetSprache survives a change of file.
void TQELTranslate::SetIniFile(const String& Name) {
  if (Name == fIniName && WIniFile != nullptr) return;
  fIniName = Name;
  OpenFile();
  if (fSprache == 0) ReadSprache();
  TranslateOwner();
}

// The old file is dropped first, so an empty name leaves no stale contents. The path depends on
// fDesign, which is why SetDesignMode opens the file again.
void TQELTranslate::OpenFile() {
  WIniFile.reset();
  if (fIniName.empty()) return;
  const String path = fDesign ? u".\\" + fIniName : JoinConfigPath(ProgramFolder(), fIniName);
  WIniFile = std::make_unique<TQELMemIniFile>(path);
}

// FStrSprache is the decimal text used in every section name ("TFrmSetupNews-2", "StringTable-2");
// within 1..99 the five-character cut never shortens it.
void TQELTranslate::SetCurrentSprache(int32_t Sprache) {
  fSprache = Sprache;
  FStrSprache = IntToString(Sprache).substr(0, 5);
}

// A nonzero [Opt] Sprache wins over the system language even when it is out of range: Sprache=150
// or -5 becomes 1, not the system's language.
void TQELTranslate::ReadSprache() {
  int32_t sprache = WIniFile != nullptr ? WIniFile->ReadInteger(u"Opt", u"Sprache", 0) : 0;
  if (sprache == 0) sprache = SystemSprache();
  if (sprache < 1 || sprache > 99) sprache = 1;
  SetCurrentSprache(sprache);
}

// An unchanged language returns early so the window is not walked again; a new value is taken as
// given, without the 1..99 check of ReadSprache.
void TQELTranslate::SetSprache(int32_t Sprache) {
  if (Sprache == fSprache) return;
  SetCurrentSprache(Sprache);
  TranslateOwner();
}

void TQELTranslate::SetSprSource(TQELSprSource Source) {
  fSprSource = Source;
  ReadSprache();
}

// Reopening reads menu.ini again from disk, so an edit of [Opt] Sprache made meanwhile is seen;
// the window is translated again only when the language changed.
bool TQELTranslate::TestForChangedSprache() {
  const int32_t before = fSprache;
  OpenFile();
  ReadSprache();
  if (fSprache == before) return false;
  TranslateOwner();
  return true;
}

// Each pass in languages 1 to 3 calls ReadText for every caption, which in design mode writes each
// missing key with the current caption. The last pass restores the earlier language; when that was
// 0, TranslateOwner returns at once.
void TQELTranslate::SetDesignMode(bool Flag) {
  fDesign = Flag;
  OpenFile();
  const int32_t before = fSprache;
  for (int32_t sprache = 1; sprache <= 3; ++sprache) {
    SetCurrentSprache(sprache);
    TranslateOwner();
  }
  SetCurrentSprache(before);
  TranslateOwner();
}

String TQELTranslate::GetString(const String& Key, const String& Default) {
  return ReadText(u"StringTable-" + FStrSprache, Key, Default);
}

// In design mode, ReadString gets an empty default, so an absent key and a key set to "" both
// count as missing; Default is written and UpdateFile saves it at once. Outside design mode an
// empty value stays empty.
String TQELTranslate::ReadText(const String& Section, const String& Key, const String& Default) {
  if (WIniFile == nullptr) return Default;
  String text;
  if (fDesign) {
    text = WIniFile->ReadString(Section, Key, String());
    if (text.empty()) {
      WIniFile->WriteString(Section, Key, Default);
      WIniFile->UpdateFile();
      text = Default;
      Beep();
    }
  } else {
    text = WIniFile->ReadString(Section, Key, Default);
  }
  return RemoveApostrophes(text);
}

// With no language, no file or no owner there is nothing to translate.
void TQELTranslate::TranslateOwner() {
  if (fSprache == 0 || WIniFile == nullptr || Owner() == nullptr) return;
  TranslateComponent(Owner(), Owner()->Name() + u"-" + FStrSprache);
}

// Every component of the window reads from the one section, so components of equal name read the
// same key. Children are visited last-owned first. A header's keys are name plus index ("Hdr0",
// "Hdr1"), with the model's current text as the default; a header without a model is skipped, but
// its children are still visited.
void TQELTranslate::TranslateComponent(TComponent* Component, const String& Section) {
  if (Component == this) return;
  const String& name = Component->Name();
  switch (KindOf(Component)) {
    case TransKind::kCaption:
      SetCaptionOf(Component, ReadText(Section, name, CaptionOf(Component)));
      break;
    case TransKind::kHeader: {
      auto* header = dynamic_cast<QHeaderView*>(Component);
      QAbstractItemModel* model = header->model();
      for (int i = 0; model != nullptr && i < header->count(); ++i) {
        const String text = model->headerData(i, header->orientation()).toString().toStdU16String();
        model->setHeaderData(i, header->orientation(),
                             QString::fromStdU16String(ReadText(Section, name + IntToString(i), text)));
      }
      break;
    }
    case TransKind::kRadioGroup: {
      auto* group = dynamic_cast<platform::qt::TRadioGroup*>(Component);
      SetCaptionOf(Component, ReadText(Section, name, CaptionOf(Component)));
      for (int i = 0; i < group->ItemCount(); ++i)
        group->SetItem(i, ReadText(Section, name + IntToString(i), group->Item(i)));
      return;  // its own components are not visited
    }
    case TransKind::kOther: break;
  }
  for (int i = Component->ComponentCount() - 1; i >= 0; --i) TranslateComponent(Component->Components(i), Section);
}

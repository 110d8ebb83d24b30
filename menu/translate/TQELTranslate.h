// TQELTranslate: the translator component of a window. Owned by the window
// it translates (or by nothing), it reads the ini file "menu.ini" beside the
// program and translates the window's controls into the dialog language when
// the file is set, and answers message texts of that language.
//
// "menu.ini" (8-bit Windows-1252 ini text, read whole by TQELMemIniFile,
// quotes kept):
//   [Opt] Sprache=<n>             dialog language 1..99 (1 German, 2 French,
//                                 3 Italian); absent or 0: the system's
//   [<window name>-<n>]           <component name>=<caption in language n>;
//                                 <component name><i>=<text of header
//                                 section i / radio item i>, i from 0
//   [StringTable-<n>]             <message key>=<message in language n>
//
// The language: "Sprache" of [Opt]; when 0, the first two letters of the
// user's language (platform::UserLanguage: LC_ALL, LC_MESSAGES, LANG) in
// upper case: "FR" gives 2, "IT" 3, anything else 1. A value outside 1..99
// becomes 1.
//
// A text (section, key, default): without a file the default; in design mode
// the key's value, or, when it is empty, the default, which is then written
// under the key (and the beep sounds); otherwise the key's value, the default
// when the key is absent. A text that begins with an apostrophe loses its
// apostrophes: each one is deleted and the character after it kept as it is,
// so "'  x  '" keeps its blanks and "'It''s'" gives "It's" ("It''s" stays).
//
// Translating a window (after the file is opened, after SetSprache changes
// the language, after TestForChangedSprache found a change): the section is
// the window's component name, "-" and the language. The window and then,
// depth first, every component it owns (the last owned first) are visited,
// the translator itself excepted. A component's kind is found up its class
// chain: a radio group (platform TRadioGroup: caption, then each item, and
// its owned components are not visited), a form (its caption), and by Qt
// class a button of any kind (QAbstractButton), a label (QLabel), a group
// box (QGroupBox: its title), a header (QHeaderView: each section). The
// caption is read with the component's name as key and the current caption
// as default. Components of other kinds are not translated; their owned
// components are visited.
//
// The file is opened from ".\" + name (the working folder) in design mode,
// else from the program's folder (ProgramFolder). Design mode
// (SetDesignMode) translates into languages 1, 2 and 3 and back, which writes
// every missing caption of the window in all three languages.
#pragma once

#include <cstdint>
#include <memory>

#include "core/config/TQELMemIniFile.h"
#include "core/text/text.h"
#include "menu/translate/TMiniLogin.h"
#include "platform/qt/component.h"

enum TQELSprSource { TASSWinIni, TASSLogin };

class TQELTranslate : public platform::qt::TComponent {
 public:
  explicit TQELTranslate(platform::qt::TComponent* AOwner = nullptr);
  ~TQELTranslate() override;

  // A translator owned by the owner, with the ini file set (which translates
  // the owner at once).
  static TQELTranslate* GetInstance(platform::qt::TComponent* AOwner, const String& IniName);

  // Opens the file (nothing when the name is the current one), reads the
  // language when none is known yet, and translates the owner.
  void SetIniFile(const String& Name);
  // Sets the dialog language; a change translates the owner.
  void SetSprache(int32_t Sprache);
  // Sets the source and reads the language again.
  void SetSprSource(TQELSprSource Source);
  // Reads the file and the language again; a changed language translates the
  // owner. Answers whether it changed.
  bool TestForChangedSprache();
  // Design mode on or off: opens the file again under its rule and
  // translates into languages 1, 2, 3 and back.
  void SetDesignMode(bool Flag);

  // The message of the key in [StringTable-<language>].
  String GetString(const String& Key, const String& Default);

  int32_t Sprache() const { return fSprache; }
  const String& StrSprache() const { return FStrSprache; }
  TQELSprSource SprSource() const { return fSprSource; }
  const String& IniName() const { return fIniName; }
  bool DesignMode() const { return fDesign; }
  TMiniLogin* MiniLogin() const { return FMiniLogin.get(); }

  // The folder "menu.ini" is read from outside design mode: the running
  // program's folder, unless set (tests and tools; "" restores it).
  static String ProgramFolder();
  static void SetProgramFolder(const String& Folder);

  // The language of the user's locale setting (2 French, 3 Italian, else 1).
  static int32_t SystemSprache();
  // The apostrophe rule above.
  static String RemoveApostrophes(const String& Text);

 private:
  void OpenFile();
  void ReadSprache();
  void SetCurrentSprache(int32_t Sprache);
  void TranslateOwner();
  void TranslateComponent(platform::qt::TComponent* Component, const String& Section);
  String ReadText(const String& Section, const String& Key, const String& Default);

  TQELSprSource fSprSource = TASSWinIni;
  std::unique_ptr<TMiniLogin> FMiniLogin;
  int32_t fSprache = 0;
  String FStrSprache;
  String fIniName;
  std::unique_ptr<TQELMemIniFile> WIniFile;
  bool fDesign = false;
};

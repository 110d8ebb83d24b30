// The menu's process-wide message translator: the messages of the install
// checks and of program starts come from [StringTable-<language>] of
// "menu.ini", each with a built-in German default (the table below). Its
// translator has no owner, so it translates no window; every window of the
// menu reads the same file and so has the same language.
//
// Created on first use, it lives until releaseInstance (the end of the run).
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "menu/translate/TMiniLogin.h"
#include "menu/translate/TQELTranslate.h"

// A message key of "menu.ini" and its German default ("@" stands for the
// value the caller puts in; "@1" to "@5" for the ini-entry check's values).
struct TMenuMessage {
  const char16_t* Key;
  const char16_t* Default;
};

namespace MenuMessages {
// The setup of an entry may not run (outside the expert mode) / should not run
// (in expert mode); the same key.
inline constexpr TMenuMessage CannotExecuteSetup{u"CannotExecuteSetup", u"Der Setup kann nicht ausgeführt werden!"};
inline constexpr TMenuMessage CannotExecuteSetupExpert{u"CannotExecuteSetup",
                                                       u"Der Setup dürfte eigentlich nicht ausgeführt werden!"};
inline constexpr TMenuMessage ErrorUserIsNotAdmin{u"ErrorUserIsNotAdmin",
                                                  u"Der angemeldete Benutzer ist kein Administrator"};
inline constexpr TMenuMessage QELDirectoryNotFound{u"QELDirectoryNotFound",
                                                   u"Das Installationsverzeichnis >@< ist ni dcht vorhanden"};
inline constexpr TMenuMessage QELCannotCreateFile{u"QELCannotCreateFile", u"Die Datei @ kann nicht erzeugt werden"};
inline constexpr TMenuMessage QELCannotModifyFile{u"QELCannotModifyFile", u"Die Datei @ kann nicht geändert werden"};
inline constexpr TMenuMessage ErrorFileExistsNot{u"ErrorFileExistsNot", u"Datei @ ist nicht vorhanden"};
inline constexpr TMenuMessage ErrorFileExists{u"ErrorFileExists", u"Datei @ existiert bereits"};
inline constexpr TMenuMessage ErrorIniValDoesNotExist{
    u"ErrorIniValDoesNotExist",
    u"IniDatei-Wert Datei=@1 Section=@2 Key=@3 Gewünschter Wert=@4 stimmt nicht mit dem gefundenen Wert @5 überein!"};
inline constexpr TMenuMessage ErrorIniValAlreadySet{
    u"ErrorIniValAlreadySet", u"IniDatei-Wert Datei=@1 Section=@2 Key=@3 Gewünschter Wert=@4 ist bereits gesetzt!"};
}  // namespace MenuMessages

class cMenuTranslater {
 public:
  static constexpr const char16_t* kIniName = u"menu.ini";

  static cMenuTranslater* getInstance();
  // Frees the instance (the end of the run; tests): the next getInstance
  // reads "menu.ini" again.
  static void releaseInstance();

  // The message of the key in the dialog language, else the default.
  String getTheTransString(const String& Key, const String& Default);
  String getTheTransString(const TMenuMessage& Message) { return getTheTransString(Message.Key, Message.Default); }
  // The same with the first "@" replaced.
  String replaceTransString(const String& Key, const String& Default, const String& Replacement);
  String replaceTransString(const TMenuMessage& Message, const String& Replacement) {
    return replaceTransString(Message.Key, Message.Default, Replacement);
  }

  // The dialog language of "menu.ini" (or the system's).
  int32_t Sprache() const { return FQELTrans->Sprache(); }
  // The translator's reader of the installation's ini files.
  TMiniLogin* MiniLogin() const { return FQELTrans->MiniLogin(); }
  TQELTranslate* QELTrans() const { return FQELTrans.get(); }

 private:
  cMenuTranslater();
  std::unique_ptr<TQELTranslate> FQELTrans;
};

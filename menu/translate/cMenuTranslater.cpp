/*
 * Keeps one translator without an owner on "menu.ini" in a function-local static, so lookups never
 * translate a window. The instance is created on the first getInstance and replaced only after
 * releaseInstance.
 */
#include "menu/translate/cMenuTranslater.h"

#include "core/strings/TextEdit.h"

namespace {

std::unique_ptr<cMenuTranslater>& Instance() {
  static std::unique_ptr<cMenuTranslater> instance;
  return instance;
}

}  // namespace

cMenuTranslater::cMenuTranslater() : FQELTrans(std::make_unique<TQELTranslate>(nullptr)) {
  FQELTrans->SetIniFile(kIniName);
}

cMenuTranslater* cMenuTranslater::getInstance() {
  if (Instance() == nullptr) Instance().reset(new cMenuTranslater());
  return Instance().get();
}

void cMenuTranslater::releaseInstance() { Instance().reset(); }

String cMenuTranslater::getTheTransString(const String& Key, const String& Default) {
  return FQELTrans->GetString(Key, Default);
}

String cMenuTranslater::replaceTransString(const String& Key, const String& Default, const String& Replacement) {
  // Only the first "@" is replaced: "Datei @ existiert bereits" with "A.TXT" gives "Datei A.TXT
  // existiert bereits".
  return ReplaceFirstStr(getTheTransString(Key, Default), u"@", Replacement);
}

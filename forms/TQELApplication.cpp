/*
 * Keeps the module-wide toolkit settings in one lazily made instance: a cached global font name,
 * the languages forwarded to the control translater, and the registered form handlers with their
 * shared visibility.
 */
#include "forms/TQELApplication.h"

#include <algorithm>
#include <memory>

#include "forms/DpiHelpers.h"
#include "forms/TQELFormHandler.h"
#include "forms/cQELCtrlTranslater.h"

TQELApplication* TQELApplication::Instance() {
  // Built on the first call, and C++ makes that first construction thread-safe.
  static TQELApplication instance;
  return &instance;
}

void TQELApplication::DoOnControlHasChanged(platform::qt::TComponent* Sender) {
  if (OnControlHasChanged) OnControlHasChanged(Sender);
}

const String& TQELApplication::GlobalFontName() {
  if (!FFontNameSet) {
    FGlobalFontName = CaptionFontName();
    // An empty caption font name is not cached, so the next call asks again.
    FFontNameSet = !FGlobalFontName.empty();
  }
  return FGlobalFontName;
}

int32_t TQELApplication::DialogSprache() const { return cQELCtrlTranslater::getInstance()->DialogSprache(); }
void TQELApplication::SetDialogSprache(int32_t Value) { cQELCtrlTranslater::getInstance()->SetDialogSprache(Value); }
int32_t TQELApplication::ProjektSprache() const { return cQELCtrlTranslater::getInstance()->ProjektSprache(); }
void TQELApplication::SetProjektSprache(int32_t Value) { cQELCtrlTranslater::getInstance()->SetProjektSprache(Value); }

void TQELApplication::SetShowFormHandler(bool Value) {
  FShowFormHandler = Value;
  // Iterates a copy so that changes to FHandlers during setVisible cannot invalidate the loop.
  const std::vector<TQELFormHandler*> handlers = FHandlers;
  for (TQELFormHandler* h : handlers) h->setVisible(Value);
}

void TQELApplication::RegisterHandler(TQELFormHandler* Handler) {
  // A handler registered twice stays in the list only once.
  if (std::find(FHandlers.begin(), FHandlers.end(), Handler) == FHandlers.end()) FHandlers.push_back(Handler);
}

void TQELApplication::UnregisterHandler(TQELFormHandler* Handler) {
  FHandlers.erase(std::remove(FHandlers.begin(), FHandlers.end(), Handler), FHandlers.end());
}

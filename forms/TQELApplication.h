// TQELApplication: the toolkit's settings of the module (one instance, made
// on first use and freed at the module's end): the global font name (at
// first the face name of the system's caption font), the dialog and project
// languages (kept by the control translater), whether form handlers are
// shown (false at start), the list of all form handlers, and the event
// fired when a control reports a change (MDI activation).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text/text.h"
#include "platform/qt/component.h"

class TQELFormHandler;

class TQELApplication : public platform::qt::TComponent {
 public:
  static TQELApplication* Instance();

  std::function<void(platform::qt::TComponent* Sender)> OnControlHasChanged;
  void DoOnControlHasChanged(platform::qt::TComponent* Sender);

  const String& GlobalFontName();
  void SetGlobalFontName(const String& Name) {
    FGlobalFontName = Name;
    FFontNameSet = true;
  }

  int32_t DialogSprache() const;
  void SetDialogSprache(int32_t Value);
  int32_t ProjektSprache() const;
  void SetProjektSprache(int32_t Value);

  bool ShowFormHandler() const { return FShowFormHandler; }
  // Shows or hides every existing handler; new handlers take the value.
  void SetShowFormHandler(bool Value);

  const std::vector<TQELFormHandler*>& FormHandlers() const { return FHandlers; }
  void RegisterHandler(TQELFormHandler* Handler);
  void UnregisterHandler(TQELFormHandler* Handler);

 private:
  String FGlobalFontName;
  bool FFontNameSet = false;
  bool FShowFormHandler = false;
  std::vector<TQELFormHandler*> FHandlers;
};

// The control translater: the process-wide keeper of the dialog and
// project languages and of the toolkit's message texts, and the pop-up menu
// for working on a window's translation ("ShortChars prüfen", "-25%",
// "+25%").
//
// One instance per module, made on first use. The pop-up menu is built once:
// each item has an action of its own whose tag is a weak reference to the
// item, and the item's tag says what the action does (the check: 1; the
// scaling: 0 shrinks, 1 grows).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "platform/qt/component.h"
#include "platform/qt/menus.h"

enum cQELCtrlTransCallers { actcNone, actcPopup, actcAuto };

class cQELCtrlTranslater {
 public:
  static cQELCtrlTranslater* getInstance();
  // Frees the instance (the module's end; tests).
  static void releaseInstance();

  // The toolkit's message text of that number: the German default in every
  // language.
  String getMsg(int32_t Number, const String& Default) const;

  // Sets the caller to actcPopup with the control and file, then opens the
  // pop-up menu at the mouse position.
  void ShowTranslatePopupMenu(QWidget* Control, const String& TransFileName);
  // Adds the items "ShortChars prüfen" (tag 1), "-", "-25%" (tag 0) and
  // "+25%" (tag 1) to the menu, each with an action owned by ActionOwner.
  void AddTranslateItemsToMenu(platform::qt::TPopupMenu& Items, platform::qt::TComponent& ActionOwner);

  cQELCtrlTransCallers Caller() const { return FCaller; }
  // actcNone raises "Caller = None in cQELCtrlTranslater.SetCaller".
  void SetCaller(cQELCtrlTransCallers Caller, QWidget* Control, const String& TransDBName);
  // The control to work on: the caller's (actcPopup, actcAuto), else
  // OnNeedTransCtrl's; none raises "Kein Translatecontrol gesetzt".
  QWidget* TransCtrl() const;
  const String& TransDBName() const { return FTransDBName; }
  std::function<QWidget*()> OnNeedTransCtrl;

  int32_t DialogSprache() const { return FDialogSprache; }
  void SetDialogSprache(int32_t Value) { FDialogSprache = Value; }
  int32_t ProjektSprache() const { return FProjektSprache; }
  void SetProjektSprache(int32_t Value) { FProjektSprache = Value; }
  const String& SpezDBName() const { return FSpezDBName; }
  void SetSpezDBName(const String& Value) { FSpezDBName = Value; }
  bool UseSpezDBName() const { return FUseSpezDBName; }
  void SetUseSpezDBName(bool Value) { FUseSpezDBName = Value; }
  const String& LastCheckedName() const { return FLastCheckedName; }
  int32_t LastSprache() const { return FLastSprache; }

  // Runs the accelerator check on the control's window and shows the report
  // in a box "Doppelte ShortChars" (information icon); a failure is shown
  // with its message (error icon).
  void CheckShortChars(QWidget* Control);
  // Scales the control by 75/100 (Grow false) or 100/75; when the control
  // refuses, sets its width and height by the same factor. Failures are
  // swallowed.
  static void ScaleControl(QWidget* Control, bool Grow);

  // The sender of a menu action as the action; else a box "Sender ist keine
  // Action" captioned with the sender's class name, and nullptr.
  static platform::qt::TAction* ActionOfSender(platform::qt::TComponent* Sender);
  // The menu item the action stands for (the action's tag); else a box
  // "Tag der Action ist kein MenuItem", and nullptr.
  static platform::qt::TMenuItem* MenuItemOfSender(platform::qt::TComponent* Sender);
  // That menu item's tag; nothing when there is no menu item.
  static std::optional<intptr_t> MenuItemTagOfSender(platform::qt::TComponent* Sender);
  // The sender as a menu item; else a box "Sender ist kein MenuItem", and
  // nullptr.
  static platform::qt::TMenuItem* SenderAsMenuItem(platform::qt::TComponent* Sender);

  platform::qt::TPopupMenu* PopupMenu();

 private:
  cQELCtrlTranslater() = default;
  void DoShortCharsAction(platform::qt::TComponent* Sender);
  void DoScaleAction(platform::qt::TComponent* Sender);

  std::unique_ptr<platform::qt::TComponent> FRoot;  // owns the pop-up menu and its actions
  platform::qt::TPopupMenu* FPopupMenu = nullptr;
  cQELCtrlTransCallers FCaller = actcNone;
  QPointer<QWidget> FTransCtrl;
  String FTransDBName;
  String FSpezDBName;
  bool FUseSpezDBName = false;
  String FLastCheckedName;
  int32_t FDialogSprache = 0;
  int32_t FProjektSprache = 0;
  int32_t FLastSprache = -1;
};

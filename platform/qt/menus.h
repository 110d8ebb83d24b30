// Actions, menu items and pop-up menus as components (the platform's
// TAction, TMenuItem, TPopupMenu) over QAction and QMenu.
//
// A menu item runs its action when it has one (the action's OnExecute gets
// the action as sender), else its OnClick (the item as sender). A caption of
// "-" makes a separator. Senders are components, so a handler can check
// what sent it and read its tag (a number or a typed weak reference).
//
// Popup shows the menu at a screen position and returns at once (Qt's
// QMenu::popup); the chosen item runs from the event loop, inside the guard.
#pragma once

#include <QMenu>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/component.h"

namespace platform::qt {

using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  std::u16string Caption;
  TNotifyEvent OnExecute;
  // Calls OnExecute with the action as sender; false when none is set.
  bool Execute();
};

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  std::u16string Caption;
  TNotifyEvent OnClick;
  TAction* Action() const { return FAction.Get(); }
  void SetAction(TAction* Action) { FAction = Action; }
  bool IsSeparator() const { return Caption == u"-"; }
  // Runs the action, else OnClick.
  void Click();

 private:
  TComponentRef<TAction> FAction;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner = nullptr);
  ~TPopupMenu() override;

  // Appends an item (owned by the menu).
  TMenuItem* Add(const std::u16string& Caption);
  // The items in order (owned components that are menu items).
  std::vector<TMenuItem*> Items() const;
  // Shows the menu at the screen position (device pixels) and returns.
  void Popup(int X, int Y);
  // The Qt menu of the last Popup (nullptr before the first).
  QMenu* Menu() const { return FMenu.get(); }

 private:
  void Build();

  std::unique_ptr<QMenu> FMenu;
};

}  // namespace platform::qt

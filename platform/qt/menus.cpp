/*
 * Builds a QMenu from the menu items a TPopupMenu owns and runs the chosen item. Add creates each
 * item as a component owned by the popup. Items collects the owned components that are TMenuItem,
 * in component order. Popup rebuilds the QMenu from that list every time before showing it. A
 * triggered QAction reaches its item through a TComponentRef and calls Click, which prefers the
 * item's action over its OnClick.
 */
#include "platform/qt/menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QPoint>

#include "platform/qt/guard.h"

namespace platform::qt {

bool TAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

void TMenuItem::Click() {
  if (TAction* action = Action()) {
    action->Execute();
  } else if (OnClick) {
    OnClick(this);
  }
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

TPopupMenu::~TPopupMenu() {
  // A widget must not be deleted once the QApplication is gone (a menu held
  // by a process-wide object ends after it): it is left to the process's end.
  if (QCoreApplication::instance() == nullptr) (void)FMenu.release();
}

TMenuItem* TPopupMenu::Add(const std::u16string& Caption) {
  auto* item = new TMenuItem(this);
  item->Caption = Caption;
  return item;
}

std::vector<TMenuItem*> TPopupMenu::Items() const {
  std::vector<TMenuItem*> items;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* item = dynamic_cast<TMenuItem*>(Components(i))) items.push_back(item);
  }
  return items;
}

void TPopupMenu::Build() {
  // The QMenu is made on the first Build and reused; clear drops the previous actions, so items
  // added or removed since the last Popup show up.
  if (!FMenu) FMenu = std::make_unique<QMenu>();
  FMenu->clear();
  for (TMenuItem* item : Items()) {
    if (item->IsSeparator()) {
      FMenu->addSeparator();
      continue;
    }
    QAction* action = FMenu->addAction(QString::fromStdU16String(item->Caption));
    TComponentRef<TMenuItem> ref(item);
    // The menu is the connection's context, so these handlers end with FMenu.
    QObject::connect(action, &QAction::triggered, FMenu.get(), [ref] {
      Guard([&] {
        if (TMenuItem* live = ref.Get()) live->Click();
      });
    });
  }
}

void TPopupMenu::Popup(int X, int Y) {
  Build();
  // X and Y are device pixels and QMenu::popup takes logical ones: at ratio 2, the point 300,200
  // becomes 150,100. A ratio of 0 or less counts as 1.
  const qreal ratio = FMenu->devicePixelRatioF() > 0 ? FMenu->devicePixelRatioF() : 1.0;
  FMenu->popup(QPoint(static_cast<int>(X / ratio), static_cast<int>(Y / ratio)));
}

}  // namespace platform::qt

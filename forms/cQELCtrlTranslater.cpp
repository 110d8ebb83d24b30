/*
 * Implements the translater singleton and its pop-up menu. getInstance creates the instance lazily
 * and releaseInstance destroys it. ShowTranslatePopupMenu records the caller and control through
 * SetCaller, then opens the menu that PopupMenu builds once. Each menu action finds its item again
 * through the action's tag object. The item's tag chooses between the accelerator check and
 * scaling by 75/100 or 100/75. TransCtrl supplies the control to both handlers and falls back to
 * OnNeedTransCtrl.
 */
#include "forms/cQELCtrlTranslater.h"

#include <QCursor>

#include "forms/cTransShortCharChecker.h"
#include "platform/qt/geometry.h"
#include "platform/qt/message_box.h"
#include "platform/qt/scale_by.h"
#include "platform/ui_hooks.h"
#include "platform/utf8.h"

using platform::qt::TAction;
using platform::qt::TComponent;
using platform::qt::TMenuItem;
using platform::qt::TPopupMenu;

namespace {

std::unique_ptr<cQELCtrlTranslater>& Instance() {
  // A function-local holder, so the pointer exists on first call regardless of static
  // initialisation order.
  static std::unique_ptr<cQELCtrlTranslater> instance;
  return instance;
}

// kTagCheck and kTagGrow share the value 1. Which handler an action runs, set in
// AddTranslateItemsToMenu, tells them apart.
constexpr intptr_t kTagCheck = 1;
constexpr intptr_t kTagShrink = 0;
constexpr intptr_t kTagGrow = 1;

platform::WindowHandle OwnerOf(QWidget* control) {
  // The control's top-level window serves as owner of the message boxes; a null control gives 0.
  return control != nullptr ? platform::qt::HandleOf(control->window()) : 0;
}

}  // namespace

cQELCtrlTranslater* cQELCtrlTranslater::getInstance() {
  auto& instance = Instance();
  if (!instance) instance.reset(new cQELCtrlTranslater());
  return instance.get();
}

void cQELCtrlTranslater::releaseInstance() { Instance().reset(); }

// The number is ignored; the default text is returned as given.
String cQELCtrlTranslater::getMsg(int32_t, const String& Default) const { return Default; }

void cQELCtrlTranslater::SetCaller(cQELCtrlTransCallers Caller, QWidget* Control, const String& TransDBName) {
  if (Caller == actcNone) throw QEL_Exception(u"Caller = None in cQELCtrlTranslater.SetCaller");
  FCaller = Caller;
  FTransCtrl = Control;
  FTransDBName = TransDBName;
}

QWidget* cQELCtrlTranslater::TransCtrl() const {
  QWidget* control = nullptr;
  // FTransCtrl is a QPointer, so a destroyed control reads as null and the search moves on to
  // OnNeedTransCtrl.
  if (FCaller == actcPopup || FCaller == actcAuto) control = FTransCtrl.data();
  if (control == nullptr && OnNeedTransCtrl) control = OnNeedTransCtrl();
  if (control == nullptr) throw QEL_Exception(u"Kein Translatecontrol gesetzt");
  return control;
}

TPopupMenu* cQELCtrlTranslater::PopupMenu() {
  // FRoot owns the menu and every action, so resetting FRoot frees them together.
  if (FPopupMenu == nullptr) {
    FRoot = std::make_unique<TComponent>();
    FPopupMenu = new TPopupMenu(FRoot.get());
    AddTranslateItemsToMenu(*FPopupMenu, *FRoot);
  }
  return FPopupMenu;
}

void cQELCtrlTranslater::AddTranslateItemsToMenu(TPopupMenu& Items, TComponent& ActionOwner) {
  struct ItemSpec {
    const char16_t* caption;
    intptr_t tag;
    bool check;
  };
  static const ItemSpec kItems[] = {
      {u"ShortChars prüfen", kTagCheck, true}, {u"-", 0, false}, {u"-25%", kTagShrink, false}, {u"+25%", kTagGrow, false}};
  for (const ItemSpec& spec : kItems) {
    TMenuItem* item = Items.Add(spec.caption);
    // A separator gets neither a tag nor an action.
    if (item->IsSeparator()) continue;
    item->SetTag(spec.tag);
    auto* action = new TAction(&ActionOwner);
    action->Caption = spec.caption;
    // The action points back at its item so the handler can read the item's tag from the sender.
    action->SetTagObject(item);
    if (spec.check) {
      // Capturing this relies on the actions living inside FRoot, which the instance owns.
      action->OnExecute = [this](TComponent* sender) { DoShortCharsAction(sender); };
    } else {
      action->OnExecute = [this](TComponent* sender) { DoScaleAction(sender); };
    }
    item->SetAction(action);
  }
}

void cQELCtrlTranslater::ShowTranslatePopupMenu(QWidget* Control, const String& TransFileName) {
  SetCaller(actcPopup, Control, TransFileName);
  const QPoint at = QCursor::pos();
  PopupMenu()->Popup(at.x(), at.y());
}

void cQELCtrlTranslater::DoShortCharsAction(TComponent* Sender) {
  const std::optional<intptr_t> tag = MenuItemTagOfSender(Sender);
  if (!tag) return;
  // The check is only accepted when the caller is actcPopup, as set by ShowTranslatePopupMenu.
  if (*tag == kTagCheck && FCaller != actcPopup) throw QEL_Exception(u"Popupaufruf ohne Caller setzen");
  // The caller is put back after the check, so a change made during the check does not last.
  const cQELCtrlTransCallers saved = FCaller;
  CheckShortChars(TransCtrl());
  FCaller = saved;
}

void cQELCtrlTranslater::DoScaleAction(TComponent* Sender) {
  const std::optional<intptr_t> tag = MenuItemTagOfSender(Sender);
  if (!tag) return;
  try {
    // Tag 1 grows; any other tag, 0 included, shrinks.
    ScaleControl(TransCtrl(), *tag == kTagGrow);
  } catch (...) {
    // Scaling is a designer's aid: a failure changes nothing.
  }
}

void cQELCtrlTranslater::CheckShortChars(QWidget* Control) {
  const platform::WindowHandle owner = OwnerOf(Control);
  try {
    cTransShortCharChecker checker;
    checker.checkForShortChars(Control);
    checker.CheckDubletten();
    platform::MessageBox(owner, checker.getDublettenResultInfo(), u"Doppelte ShortChars",
                         platform::kMbOk | platform::kMbIconInformation);
  } catch (const Exception& e) {
    platform::MessageBox(owner, e.Message(), u"", platform::kMbOk | platform::kMbIconError);
  } catch (const std::exception& e) {
    platform::MessageBox(owner, platform::Utf8ToUtf16(e.what()), u"", platform::kMbOk | platform::kMbIconError);
  }
}

void cQELCtrlTranslater::ScaleControl(QWidget* Control, bool Grow) {
  if (Control == nullptr) return;
  // Shrinking a 200-pixel width gives MulDiv(200,75,100)=150; growing 150 by 100/75 gives 200
  // again.
  const int m = Grow ? 100 : 75;
  const int d = Grow ? 75 : 100;
  try {
    const QSize before = Control->size();
    platform::qt::ScaleBy(Control, m, d);
    // Only when ScaleBy left the size unchanged is the size set directly by the same factor.
    if (Control->size() == before) {
      platform::qt::SetControlSize(Control, platform::qt::MulDiv(before.width(), m, d),
                                   platform::qt::MulDiv(before.height(), m, d));
    }
  } catch (...) {
  }
}

TAction* cQELCtrlTranslater::ActionOfSender(TComponent* Sender) {
  if (auto* action = dynamic_cast<TAction*>(Sender)) return action;
  // A null sender is reported with the caption "nil".
  platform::MessageBox(u"Sender ist keine Action", Sender != nullptr ? Sender->ClassName() : u"nil",
                       platform::kMbOk);
  return nullptr;
}

TMenuItem* cQELCtrlTranslater::SenderAsMenuItem(TComponent* Sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(Sender)) return item;
  platform::MessageBox(u"Sender ist kein MenuItem", Sender != nullptr ? Sender->ClassName() : u"nil", platform::kMbOk);
  return nullptr;
}

TMenuItem* cQELCtrlTranslater::MenuItemOfSender(TComponent* Sender) {
  TAction* action = ActionOfSender(Sender);
  if (action == nullptr) return nullptr;
  // When the action's tag object does not come back as a menu item, a box reports it and the
  // result is nullptr.
  if (auto* item = action->TagObject<TMenuItem>()) return item;
  platform::MessageBox(u"Tag der Action ist kein MenuItem", action->ClassName(), platform::kMbOk);
  return nullptr;
}

std::optional<intptr_t> cQELCtrlTranslater::MenuItemTagOfSender(TComponent* Sender) {
  TMenuItem* item = MenuItemOfSender(Sender);
  if (item == nullptr) return std::nullopt;
  return item->Tag();
}

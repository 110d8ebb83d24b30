/*
 * Gives the data server's base behaviour. Item access goes through GetItemCount and GetItem, which
 * put the optional events over the virtual data methods. FControls pairs each registered control
 * with its action function. Registration also asks for a free notification, so Notification can
 * drop a control that is freed elsewhere. NotifyControls sends to the controls from a snapshot of
 * the list, and the destructor announces kDtaSrvGone before the list is emptied.
 */
#include "forms/TCtrlDtaServer.h"

#include <algorithm>

#include "core/logging/cScribo.h"
#include "core/text/case_map.h"

using platform::qt::TComponent;
using platform::qt::TOperation;

namespace {

cScriboLogger* Log() {
  cScribo* root = cScribo::GetScribo();
  // Null when there is no root logger; SelChange then logs nothing.
  return root != nullptr ? root->GetLogger(u"qel.qelctrlserver.TCtrlDtaServer") : nullptr;
}

}  // namespace

TCtrlDtaServer::TCtrlDtaServer(TComponent* AOwner) : TComponent(AOwner) {}

TCtrlDtaServer::~TCtrlDtaServer() {
  // Sent before FControls is cleared so each control can still let go of the server; Except is
  // null, so no control is skipped.
  NotifyControls(nullptr, kDtaSrvGone, 0);
  FControls.clear();
}

void TCtrlDtaServer::SetItemIndex(int32_t) {}
int32_t TCtrlDtaServer::DataItemCount() const { return 0; }
String TCtrlDtaServer::DataItem(int32_t) const { return String(); }
void TCtrlDtaServer::ReShow() {}
int32_t TCtrlDtaServer::GetItemIndex() const { return -1; }
void* TCtrlDtaServer::InternGetObject(int32_t) const { return nullptr; }

int32_t TCtrlDtaServer::IndexOf(const String& Text) const {
  const int32_t count = GetItemCount();
  for (int32_t i = 0; i < count; ++i) {
    // Only the item is lower-cased, not Text; an empty Text matches index 0 whenever there is at
    // least one item.
    if (LowerCase(GetItem(i).substr(0, Text.size())) == Text) return i;
  }
  return -1;
}

void TCtrlDtaServer::Clear() { throw TCtrlDtaSrvExp(u"TCtrlDtaServer->Cannot Clear Data"); }

void TCtrlDtaServer::SetItem(int32_t, const String&) { throw TCtrlDtaSrvExp(u"TCtrlDtaServer->Cannot Save Data"); }

void TCtrlDtaServer::AddActionFunc(TComponent* Control, TCtrlDtaServerAction Func) {
  if (Control == nullptr) return;
  for (const TQELControls& c : FControls) {
    // A control registered again keeps its first function, and the new one is dropped.
    if (c.Control == Control) return;
  }
  FControls.push_back({Control, std::move(Func)});
  // Asks to be told when Control is freed, which Notification uses to drop its entry.
  FreeNotification(Control);
}

void TCtrlDtaServer::DelActionFunc(TComponent* Control) {
  auto it = std::find_if(FControls.begin(), FControls.end(), [&](const TQELControls& c) { return c.Control == Control; });
  if (it == FControls.end()) return;
  FControls.erase(it);
  // The free notification is removed only for a control that was registered.
  RemoveFreeNotification(Control);
}

void TCtrlDtaServer::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  // Only removals matter; the freed control's entry is erased so its function is never called
  // after the control is gone.
  if (Operation != platform::qt::opRemove) return;
  FControls.erase(std::remove_if(FControls.begin(), FControls.end(),
                                 [&](const TQELControls& c) { return c.Control == Component; }),
                  FControls.end());
}

void TCtrlDtaServer::NotifyControls(TComponent* Except, int32_t Event, int32_t Param) {
  // A function may register or remove controls: work on a copy and skip
  // controls that left meanwhile.
  const std::vector<TQELControls> controls = FControls;
  for (const TQELControls& c : controls) {
    // Entries with an empty function are skipped.
    if (c.Control == Except || !c.Func) continue;
    const bool still_there = std::any_of(FControls.begin(), FControls.end(),
                                         [&](const TQELControls& now) { return now.Control == c.Control; });
    if (still_there) c.Func(this, Event, Param);
  }
}

void TCtrlDtaServer::SelChange(TComponent* Control, int32_t Index) {
  if (cScriboLogger* log = Log()) log->debug(u"SelChange", {u"Idx=", Index});
  SetItemIndex(Index);
  NotifyControls(Control, kDtaSrvSelect, Index);
}

int32_t TCtrlDtaServer::GetItemCount() const {
  if (Designing()) return 0;
  int32_t count = DataItemCount();
  // The event receives the data's count and may replace it; the const_cast is needed because the
  // event takes a non-const sender.
  if (GetCountEvent) GetCountEvent(const_cast<TCtrlDtaServer*>(this), count);
  return count;
}

String TCtrlDtaServer::GetItem(int32_t Index) const {
  if (Designing()) return String();
  const String data = DataItem(Index);
  String text = data;
  // The event gets the data text twice: as the editable Text and as the unchanged Default.
  if (GetItemEvent) GetItemEvent(const_cast<TCtrlDtaServer*>(this), Index, text, data);
  return text;
}

void TCtrlDtaServer::FillInStrList(TStringList& Strings) const {
  Strings.Clear();
  const int32_t count = GetItemCount();
  for (int32_t i = 0; i < count; ++i) Strings.Add(GetItem(i));
}

void TCtrlDtaServer::SaveStrList(const TStringList& Strings) {
  // On the base Clear throws, so nothing is saved unless a descendant overrides it.
  Clear();
  for (int32_t i = 0; i < Strings.Count(); ++i) SetItem(i, Strings.Strings(i));
}

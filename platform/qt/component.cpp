/*
 * Implements the owner tree and free notification of components. Each component keeps its owner,
 * an owned list and a two-sided list of components to notify. The destructor works through these
 * in a fixed order: it expires the lifetime token, deletes the owned components last first,
 * notifies the watchers, then leaves its owner. Inserting and removing keep the owner pointer and
 * the owned list in step, and both report through the virtual Notification.
 */
#include "platform/qt/component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <typeinfo>

namespace platform::qt {

// The shared int is only a lifetime token: weak references to this component expire when it is
// reset.
TComponent::TComponent(TComponent* AOwner) : FLife(std::make_shared<int>(0)) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // References to this component read as none from here on.
  FLife.reset();
  // Each owned component leaves the list before it is deleted, so its own destructor finds no
  // owner to leave. With three owned, the third goes first.
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    RemoveComponent(last);
    delete last;
  }
  // Each watcher drops its pointer; the list is taken first, since a
  // watcher may change its own links from Notification.
  std::vector<TComponent*> watchers;
  watchers.swap(FFreeNotifies);
  for (TComponent* w : watchers) {
    w->RemoveNotifyLink(this);
    w->Notification(this, opRemove);
  }
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* Component) {
  // Inserting into the current owner does nothing, so there is no duplicate entry and no second
  // opInsert.
  if (Component == nullptr || Component->FOwner == this) return;
  if (Component->FOwner != nullptr) Component->FOwner->RemoveComponent(Component);
  FComponents.push_back(Component);
  Component->FOwner = this;
  Notification(Component, opInsert);
}

void TComponent::RemoveComponent(TComponent* Component) {
  // Removing a component that is not owned here does nothing and sends no notification.
  auto it = std::find(FComponents.begin(), FComponents.end(), Component);
  if (it == FComponents.end()) return;
  FComponents.erase(it);
  Component->FOwner = nullptr;
  Notification(Component, opRemove);
}

TComponent* TComponent::FindComponent(const std::u16string& Name) const {
  for (TComponent* c : FComponents) {
    if (c->FName == Name) return c;
  }
  return nullptr;
}

void TComponent::SetTag(intptr_t Tag) {
  FTag = Tag;
  FTagObject = TComponentRef<TComponent>();
}

void TComponent::SetTagObject(TComponent* Object) {
  FTag = 0;
  FTagObject = TComponentRef<TComponent>(Object);
}

void TComponent::FreeNotification(TComponent* Component) {
  if (Component == nullptr || Component == this) return;
  // The link is kept on both sides, so whichever of the two is freed first notifies the other. The
  // checks keep one entry per pair.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), Component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(Component);
  }
  if (std::find(Component->FFreeNotifies.begin(), Component->FFreeNotifies.end(), this) ==
      Component->FFreeNotifies.end()) {
    Component->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* Component) {
  if (Component == nullptr) return;
  RemoveNotifyLink(Component);
  Component->RemoveNotifyLink(this);
}

void TComponent::RemoveNotifyLink(TComponent* Component) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), Component), FFreeNotifies.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

std::u16string TComponent::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // When demangling fails, the mangled name is used as it stands.
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  // Only the part after the last "::" is kept: platform::qt::TMenuItem gives TMenuItem. Each byte
  // then becomes one UTF-16 unit.
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return std::u16string(name.begin(), name.end());
}

}  // namespace platform::qt

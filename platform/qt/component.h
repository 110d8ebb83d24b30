// The component model of the form code: an owner tree apart from Qt's
// widget tree.
//
// Two trees run through a window. The owner tree (TComponent) says who frees
// whom and holds non-visual parts too (image lists, pop-up menus, data
// servers); its order is the order of creation, and the form code walks it
// (the DPI walk, the first form up the owners). The widget tree (QWidget
// parents) says where a control is shown. A widget component belongs to
// both: whichever frees it first, it leaves the other tree on its way out.
//
// A component may carry a tag: a number, or a weak reference to another
// component, which reads as none once that component is freed and is typed
// when it is read (TagObject<TMenuItem>() answers nullptr for anything else).
//
// Free notification: a component told to FreeNotification(other) calls
// other->Notification(this, opRemove) when it is freed, so that the other
// drops its pointer. Owned components must be created with new; the owner
// deletes them, the last created first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::qt {

enum TOperation { opInsert, opRemove };

class TComponent;

// A weak reference to a component of type T: nullptr once it is freed.
template <class T>
class TComponentRef {
 public:
  TComponentRef() = default;
  TComponentRef(T* component);  // NOLINT: a component converts to its reference
  T* Get() const { return life_.expired() ? nullptr : component_; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }

 private:
  T* component_ = nullptr;
  std::weak_ptr<void> life_;
};

class TComponent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  // Frees the owned components (last first), notifies the components that
  // asked for free notification, then leaves its owner.
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Name) { FName = Name; }

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }
  // Moves the component into this one's owned list (out of its old owner's).
  void InsertComponent(TComponent* Component);
  // Takes the component out of this one's owned list; it has no owner then.
  void RemoveComponent(TComponent* Component);
  // The first owned component of that name, or nullptr.
  TComponent* FindComponent(const std::u16string& Name) const;

  // The tag: a number or a weak reference. Setting one clears the other.
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Tag);
  void SetTagObject(TComponent* Object);
  TComponent* TagComponent() const { return FTagObject.Get(); }
  template <class T>
  T* TagObject() const {
    return dynamic_cast<T*>(FTagObject.Get());
  }

  // Component calls this->Notification(Component, opRemove) is sent when
  // Component is freed (and the other way round).
  void FreeNotification(TComponent* Component);
  void RemoveFreeNotification(TComponent* Component);

  // A component was inserted into or removed from the owned list, or a
  // component this one watches is being freed.
  virtual void Notification(TComponent* Component, TOperation Operation);

  // The class name of the component's dynamic type, without namespaces
  // ("TMenuItem").
  std::u16string ClassName() const;

  // Design mode: always false at run time (kept for the code that asks).
  bool Designing() const { return false; }

  // The first owner up the chain that is a T (the component itself is not
  // asked); nullptr when none.
  template <class T>
  T* FindOwnerOfType() const {
    for (TComponent* c = FOwner; c != nullptr; c = c->FOwner) {
      if (T* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
  }

  // The component's lifetime token (expires when it is freed); for
  // TComponentRef.
  std::weak_ptr<void> LifeToken() const { return FLife; }

 private:
  void RemoveNotifyLink(TComponent* Component);

  std::u16string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  intptr_t FTag = 0;
  TComponentRef<TComponent> FTagObject;
  std::shared_ptr<void> FLife;
};

template <class T>
TComponentRef<T>::TComponentRef(T* component) : component_(component) {
  if (component != nullptr) life_ = static_cast<const TComponent*>(component)->LifeToken();
}

}  // namespace platform::qt

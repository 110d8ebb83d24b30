// The engine's instance pool: returned instances are kept (up to a maximum)
// and handed out again, the last returned first.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/containers/cStack.h"

class EPoolInstanceIsNil : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EPoolInstanceIsNil"; }
};

template <class T>
class cPool {
 public:
  using Callback = std::function<void(T*)>;

  // maximum: the most free instances kept, -1 for no limit.
  explicit cPool(int32_t maximum = -1) : FMaximum(maximum) {
    FFree.FDispose = [this](T* p) { dispose(p); };
  }
  virtual ~cPool() { FFree.clear(); }
  cPool(const cPool&) = delete;
  cPool& operator=(const cPool&) = delete;

  // A kept instance (taken) or a new one (created).
  T* get() {
    if (FFree.count() > 0) {
      T* p = FFree.pop();
      taken(p);
      return p;
    }
    T* p = new T();
    created(p);
    return p;
  }

  // Returns an instance: kept, or disposed when the pool holds its maximum.
  void put(T* p) {
    if (p == nullptr) throw EPoolInstanceIsNil(u"Instance ist null in cPool.PutInstance");
    returned(p);
    if (FMaximum != -1 && FFree.count() >= FMaximum) dispose(p);
    else FFree.push(p);
  }

  int32_t FreeCount() const { return FFree.count(); }

  Callback FOnCreated;
  Callback FOnTaken;
  Callback FOnReturned;
  Callback FOnDisposed;

 protected:
  // Virtual operations in their slot order; each calls its callback when set.
  // dispose without a callback deletes the instance.
  virtual void dispose(T* p) {
    if (FOnDisposed) FOnDisposed(p);
    else delete p;
  }
  virtual void created(T* p) {
    if (FOnCreated) FOnCreated(p);
  }
  virtual void taken(T* p) {
    if (FOnTaken) FOnTaken(p);
  }
  virtual void returned(T* p) {
    if (FOnReturned) FOnReturned(p);
  }

 private:
  int32_t FMaximum;
  cStack<T> FFree{true};
};

// The engine's object stack: entries beyond the count are kept and reused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"

class EStackIdxOutOfRange : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EStackIdxOutOfRange"; }
};

template <class T>
class cStack {
 public:
  using DisposeFunction = std::function<void(T*)>;

  explicit cStack(bool owns = true) : FOwns(owns) {}
  ~cStack() { clear(); }
  cStack(const cStack&) = delete;
  cStack& operator=(const cStack&) = delete;

  void push(T* p) {
    if (FCount < static_cast<int32_t>(FList.size())) FList[FCount] = p;
    else FList.push_back(p);
    ++FCount;
  }
  // The top entry (nullptr when empty).
  T* pop() {
    if (FCount == 0) return nullptr;
    return FList[--FCount];
  }
  // The entry n below the top.
  T* peek(int32_t n = 0) const { return get(FCount - 1 - n); }
  T* get(int32_t index) const {
    if (index < 0 || index >= FCount)
      throw EStackIdxOutOfRange(AnsiToUnicode("Der Index bezeichnet kein g\xFCltiges StackObject " +
                                              std::to_string(index)));
    return FList[index];
  }
  int32_t count() const { return FCount; }
  // Each used entry goes to the dispose callback when set, else is deleted
  // when the stack owns its entries.
  void clear() {
    for (int32_t i = 0; i < FCount; ++i) {
      if (FDispose) FDispose(FList[i]);
      else if (FOwns) delete FList[i];
    }
    FCount = 0;
    FList.clear();
  }

  bool FOwns;
  DisposeFunction FDispose;

 private:
  std::vector<T*> FList;
  int32_t FCount = 0;
};

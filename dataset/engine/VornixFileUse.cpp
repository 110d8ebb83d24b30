// Filling the engine entry table with the menu's run-time binding. In a file
// of its own, so that only a module that asks for it links the binding.
#include "core/binding/FileUse.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixEntriesFill.h"

namespace vorx {

namespace {

// A plain function that calls one of FileUse's entry points.
template <const auto& Entry, typename Fn>
struct Thunk;

template <const auto& Entry, typename R, typename... P>
struct Thunk<Entry, R(P...)> {
  static R Call(P... args) { return Entry(args...); }
};

}  // namespace

void UseFileUseBinding() {
  EntryAddresses addresses{};
#define QEL_VORX_THUNK(name) \
  addresses[Slot(#name)] = reinterpret_cast<void*>(&Thunk<FileUse::name, decltype(::name)>::Call);
  QEL_VORX_ENTRY_POINTS(QEL_VORX_THUNK)
#undef QEL_VORX_THUNK
  ReplaceEntries(addresses, nullptr);
}

}  // namespace vorx

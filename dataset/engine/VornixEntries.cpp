#include "dataset/engine/VornixEntries.h"

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "dataset/engine/VornixEntriesFill.h"
#include "platform/module.h"
#include "platform/module_end.h"

namespace vorx {

namespace {

// The macro list of entry points names every slot, in the table's order.
#define QEL_VORX_NAME(name) #name,
constexpr std::string_view kListedNames[] = {QEL_VORX_ENTRY_POINTS(QEL_VORX_NAME)};
#undef QEL_VORX_NAME

consteval bool ListMatchesTable() {
  if (std::size(kListedNames) != kEntries.size()) return false;
  for (size_t i = 0; i < kEntries.size(); ++i)
    if (kListedNames[i] != kEntries[i].name) return false;
  return true;
}
static_assert(ListMatchesTable(), "QEL_VORX_ENTRY_POINTS lists the table's entry points in order");

struct Table {
  EntryAddresses entries{};
  platform::ModuleHandle library = nullptr;
  bool releaseRegistered = false;
};

// Constant-initialised and trivially destroyed, so that it is valid for
// every static object of the module, whenever it is built or destroyed.
constinit Table g_table;

void ReleaseAtModuleEnd() { ReleaseEngine(); }

}  // namespace

void ReplaceEntries(const EntryAddresses& addresses, platform::ModuleHandle library) {
  platform::ModuleHandle old = g_table.library;
  g_table.entries = addresses;
  g_table.library = library;
  // The filler's use takes the place of the one kept, also where it is a use
  // of the same library (freed after the new one is held: it stays loaded).
  if (old != nullptr) platform::FreeModule(old);
  if (library != nullptr && !g_table.releaseRegistered) {
    // The library goes after every static object of the module, so that the
    // layer's own end (disconnecting its task) still reaches the engine.
    g_table.releaseRegistered = true;
    platform::AtModuleEnd(&ReleaseAtModuleEnd);
  }
}

bool LoadEngineLibrary(const std::string& path) {
  platform::ModuleHandle library = platform::LoadModule(path);
  if (library == nullptr) return false;
  EntryAddresses addresses{};
  for (size_t i = 0; i < kEntries.size(); ++i) {
    const std::string name(kEntries[i].name);
    addresses[i] = platform::GetModuleSymbol(library, name.c_str());
  }
  ReplaceEntries(addresses, library);
  return true;
}

bool LoadEngineBesideModule() {
  // The core is linked into each module, so its module folder is this one's.
  const String folder = GetModuleFolder();
  if (folder.empty()) return false;
  return LoadEngineLibrary(UnicodeToUtf8(JoinConfigPath(folder, u"" VORNIX32_DLL_NAME)));
}

void ReleaseEngine() { ReplaceEntries(EntryAddresses{}, nullptr); }

std::string EngineLibraryPath() {
  return g_table.library != nullptr ? platform::ModuleFileName(g_table.library) : std::string();
}

bool IsEntryFilled(std::string_view name) {
  const size_t slot = Slot(name);
  return slot < kEntries.size() && g_table.entries[slot] != nullptr;
}

void* EntryAddress(size_t slot) { return slot < kEntries.size() ? g_table.entries[slot] : nullptr; }

}  // namespace vorx

/*
 * Binds the engine library at most once: g_tried records that an attempt was made and g_bound
 * records its outcome. BindEngineFrom sets both directly.
 */
#include "installer/frame/EngineUse.h"

#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"

namespace tarnwick {

namespace {

bool g_tried = false;
bool g_bound = false;

}  // namespace

bool EnsureEngineBound() {
  if (!g_tried) {
    g_tried = true;
    g_bound = vorx::LoadEngineBesideModule();
  }
  return g_bound;
}

bool BindEngineFrom(const std::string& folder) {
  g_tried = true;
  // The file name is joined to folder in UTF-16 and passed on as UTF-8.
  g_bound = vorx::LoadEngineLibrary(
      UnicodeToUtf8(JoinConfigPath(Utf8ToUnicode(folder), u"" VORNIX32_DLL_NAME)));
  return g_bound;
}

}  // namespace tarnwick

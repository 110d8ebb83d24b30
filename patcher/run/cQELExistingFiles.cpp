/*
 * Caches, for the whole process, one list per script of its items' input files that exist. The
 * list is built after half-finished replacements are resolved. getFileNames answers from this
 * cache, loads the list on demand, or gives an empty list.
 */
#include "patcher/run/cQELExistingFiles.h"

#include "core/config/QELInFGl.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/run/cQELPatch.h"
#include "patcher/replacement/LeftReplacements.h"

// The names are cleared first, so loading a known script again replaces its list instead of adding
// to it.
void cQELExistingFilesEle::load(cQELPatch& script) {
  FNames.Clear();
  for (int32_t i = 0; i < script.itemCount(); ++i) {
    cQELPatchItem& item = *script.getItem(i);
    for (const String& name : item.getAllSourceFileNames()) {
      // A file a killed run left half replaced exists once that is resolved.
      EnsureNoLeftReplacement(name, item.testVal());
      if (ConfigFileExists(name)) FNames.AddOnceExt(name);
    }
  }
}

cQELExistingFiles* cQELExistingFiles::getInstance() {
  static cQELExistingFiles instance;
  return &instance;
}

String cQELExistingFiles::keyOf(const cQELPatch& script) { return LowerCase(ExtractFileName(script.patchFileName())); }

void cQELExistingFiles::loadAllFiles(cQELPatch& script) {
  const String key = keyOf(script);
  // The cast relies on every element being a cQELExistingFilesEle, as made below.
  auto* element = static_cast<cQELExistingFilesEle*>(Find(key));
  if (element == nullptr) {
    element = new cQELExistingFilesEle(key);
    Add(element);
  }
  element->load(script);
}

const cPStringList& cQELExistingFiles::getFileNames(cQELPatch& script, bool loadWhenMissing) {
  const String key = keyOf(script);
  if (auto* element = static_cast<cQELExistingFilesEle*>(Find(key))) return element->names();
  // A member list is returned, so the reference stays valid after the call.
  if (!loadWhenMissing) return FEmptyFileNames;
  loadAllFiles(script);
  // loadAllFiles has just added the element under this key, so Find cannot answer null here.
  return static_cast<cQELExistingFilesEle*>(Find(key))->names();
}

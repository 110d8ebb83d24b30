// Binding the exports of a loaded engine library by name, for a program that
// loads the engine (or the proxy in front of it) at run time rather than
// linking it. Each caller keeps its own struct of function pointers, typed
// by the declarations in include/vornix32.h, and binds each member:
//
//   vornix32::ExportBinder bind(module);   // module from platform::LoadModule
//   bind(api.IdxOpen, "IdxOpen");
//   ...
//   if (!bind.Complete()) report bind.Missing()
#pragma once

#include <string>
#include <vector>

#include "platform/module.h"

namespace vornix32 {

class ExportBinder {
 public:
  explicit ExportBinder(platform::ModuleHandle module) : module_(module) {}

  // Sets fn to the export `name`; nullptr, noted in Missing(), when the
  // library has none of that name.
  template <typename Fn>
  void operator()(Fn*& fn, const char* name) {
    fn = reinterpret_cast<Fn*>(platform::GetModuleSymbol(module_, name));
    if (fn == nullptr) missing_.push_back(name);
  }

  // Whether every name bound so far was found.
  bool Complete() const { return missing_.empty(); }
  // The names not found, in the order they were bound.
  const std::vector<std::string>& Missing() const { return missing_; }

 private:
  platform::ModuleHandle module_;
  std::vector<std::string> missing_;
};

}  // namespace vornix32

/*
 * Gives class names by demangling the dynamic type's name and raises the shared cannot-assign
 * error whenever a copy request reaches the base AssignTo, or Assign gets a null source.
 */
#include "core/base/Persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/base/Exception.h"
#include "core/text/codec.h"

namespace {

std::string Demangle(const char* mangled) {
  int status = 0;
  // The demangler allocates with malloc, so std::free releases it; on failure the mangled name is
  // returned unchanged.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

[[noreturn]] void RaiseCannotAssign(const std::string& source, const std::string& dest) {
  throw EConvertError(AsciiToUnicode("Cannot assign a " + source + " to a " + dest));
}

}  // namespace

std::string DemangledTypeName(const std::type_info& type) { return Demangle(type.name()); }

std::string TPersistent::ClassName() const { return Demangle(typeid(*this).name()); }

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  // A null source is reported with "nil" as its class name.
  RaiseCannotAssign("nil", ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) const { RaiseCannotAssign(ClassName(), Dest->ClassName()); }

// The run-time binding's tables, drawn from core/binding/EngineEntries.h: the
// 95 names it looks up (in this order; the index is the slot of the bound
// address) and what each of its 91 entry points of engine exports answers
// when the library or its entry point is missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/binding/EngineEntries.h"

namespace FileUse {

using engine_entries::Fallback;
using engine_entries::kNoEngine;

inline constexpr std::array<std::string_view, 95> kBindNames =
    engine_entries::NamesOf<95>(engine_entries::BoundByBinding);

// One row per entry point of an engine export: every bound name but the four
// that only the derived entry points use.
inline constexpr std::array<Fallback, 91> kFallbacks =
    engine_entries::FallbacksOf<91>(engine_entries::AnsweredByBinding);

// The slot of a bound name; kBindNames.size() when it is none.
constexpr size_t BindSlot(std::string_view name) { return engine_entries::IndexOf(kBindNames, name); }

// The fallback row of a name, a copy; one without a name when there is none
// (a copy, not an address: GCC's undefined-behaviour sanitizer makes an
// address compared with nullptr no constant expression).
constexpr Fallback FallbackOf(std::string_view name) {
  for (const Fallback& f : kFallbacks)
    if (f.name == name) return f;
  return Fallback{};
}

}  // namespace FileUse

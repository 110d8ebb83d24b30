// The proxy's tables, drawn from core/binding/EngineEntries.h (the rows it
// shares with the menu's run-time binding): the engine names it binds (in
// binding order, which is also the index of each bound entry point) and the
// result each forwarder answers when the engine or its entry point is
// missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/binding/EngineEntries.h"

namespace vorxproxy {

// The 90 names looked up in a loaded engine, in this order. The three
// lock-exclusive names are bound, but the proxy has no forwarder for them.
inline constexpr std::array<std::string_view, 90> kBindNames =
    engine_entries::NamesOf<90>(engine_entries::BoundByProxy);

using engine_entries::Fallback;
using engine_entries::kNoEngine;

// One row per forwarder (87).
inline constexpr std::array<Fallback, 87> kFallbacks =
    engine_entries::FallbacksOf<87>(engine_entries::ForwardedByProxy);

// The index of a bound name; the size of kBindNames when it is not bound.
constexpr size_t BindSlot(std::string_view name) { return engine_entries::IndexOf(kBindNames, name); }

// The fallback row of a forwarder; nullptr when there is none.
constexpr const Fallback* FindFallback(std::string_view name) {
  return engine_entries::FindIn(kFallbacks, name);
}

// Every forwarder has a bound entry point and a fallback row.
constexpr bool EveryForwarderIsBound() {
  for (const Fallback& f : kFallbacks)
    if (BindSlot(f.name) == kBindNames.size()) return false;
  return true;
}
static_assert(EveryForwarderIsBound());

}  // namespace vorxproxy

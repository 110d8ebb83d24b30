// Inside the engine entry table (VornixEntries.h): replacing the whole table
// at once, for the ways of filling it that live in files of their own.
#pragma once

#include <array>

#include "dataset/engine/VornixEntries.h"
#include "platform/module.h"

namespace vorx {

using EntryAddresses = std::array<void*, kEntries.size()>;

// Replaces every slot; the table keeps `library` (loaded by its filler, one
// use; nullptr for none) and frees the library it kept before.
void ReplaceEntries(const EntryAddresses& addresses, platform::ModuleHandle library);

}  // namespace vorx

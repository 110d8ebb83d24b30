// Direct access to the engine's counter of active applications
// ("VORNIXS.APP", the engine's counter file format: one little-endian int32
// at offset 0) for a database component that is not connected.
//
// The engine reads and changes the file while it holds bytes 0..9 locked;
// these functions take the same lock (500 ms, like the engine), so that no
// count of a registering or ending process is lost in between.
#pragma once

#include <cstdint>

#include "core/text/text.h"

// The int32 at offset 0; -1 when the file cannot be opened or read, is
// shorter than 4 bytes, or its lock cannot be had within 500 ms.
int32_t ReadAppCounterFile(const String& fileName);

// Rewrites the file (created when missing) as that one int32. Raises the
// core's EWin32File classes when it cannot be opened, locked within 500 ms
// or written.
void WriteAppCounterFile(const String& fileName, int32_t value);

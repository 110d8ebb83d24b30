// The wrappers of unit VORXTYP: engine calls that take UTF-16 names, and the
// few calls the dataset layer makes in a form of its own. Every engine call
// goes through the module's entry table (VornixEntries.h); results pass
// through unchanged.
//
// Names are handed to the engine as 8-bit Windows-1252 text. A name that
// Windows-1252 cannot hold exactly (a character outside it, or a zero
// character inside the name) is refused without calling the engine, with the
// result the engine gives for a name it cannot use: it never becomes another
// file's name by a best-fit conversion.
#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace vorx {

// IdxOpen; -3 for a name Windows-1252 cannot hold.
int32_t IdxOpenStr(int32_t task, const String& name);
// IdxCreate; -4 for such a name.
int32_t IdxCreateStr(int32_t task, const String& name);
// InitIdxForProcess; -104 (unusable lock file) for such a name.
int32_t InitIdxForProcessStr(int32_t task, const String& lockFile, int32_t network);
// CreateTaskLockFile and FreeTaskLockFile (-1 done, 0 not); 0 for such a
// name.
int32_t CreateTaskLockFileStr(int32_t task, const String& name);
int32_t FreeTaskLockFileStr(int32_t task, const String& name);
// IdxLinkedOpen; -3 when either name cannot be held.
int32_t IdxLinkedOpenStr(int32_t task, const String& sharedName, const String& localName);

// IdxBoostStart only when the flag is set; else -1 without calling it.
int32_t IdxBoostStartIfFlag(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey,
                            bool flag);
// IdxReadExt (the engine's prefetching read is not used).
int32_t IdxReadExtPrefetched(int32_t task, int32_t file, void* buffer, int32_t* position);
// IdxStartBurstMode with the first three arguments (the fourth is dropped).
int32_t IdxStartBurstModeExt(int32_t task, int32_t file, int32_t mode, int32_t unused);
// The layer's version function: writes "v1" with its terminating zero when
// size is above 2 and answers the text's length 2 (in every case).
int32_t IdxGetVersionsInfoStub(char* buffer, int32_t size);

}  // namespace vorx

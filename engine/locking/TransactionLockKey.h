// The value a transaction on an index file writes into the lock table.
//
// Every process on the machine must derive the same value for the same
// physical file, and it must stay the same while the file lives. The file
// number of the header does not: IdxWriteNewFileNo changes it on disk and
// IdxSetFileNoAsLongInt in one process's memory, and other processes keep
// the number they read when they opened the file, so two programs would
// hold "the" lock of one file under two numbers. The key is made of the
// file's device and inode instead. Two files whose keys collide only wait
// for each other, as two files of one file number always did.
#pragma once

#include <cstdint>

#include "platform/ipc/file_identity.h"

// A non-zero int32 (0 marks a free slot of the table).
int32_t TransactionLockKey(const platform::FileIdentity& file);

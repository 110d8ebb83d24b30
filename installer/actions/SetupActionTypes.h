// The action queue's enumerations, each stored as one byte. The values are
// those the setup scripts pass and receive (include/tarnwick.h).
#pragma once

#include <cstdint>

namespace tarnwick {

// The result of one action; a value above arEmptyList is a failure.
enum TActionResult : uint8_t {
  arSuccess = 0,            // done, or skipped after an earlier failure
  arDestExists = 1,         // (not produced by the four action kinds)
  arDestToNew = 2,          // copy not done: the comparison kept the target
  arEndOfList = 3,          // no action left
  arEmptyList = 4,          // the queue is empty
  arFailed = 5,             // the action failed
  arFailedDestReadOnly = 6  // the copy failed with access denied
};

inline bool IsActionFailure(int32_t result) { return result > arEmptyList; }

// When a copy copies; any other value copies as sfcaAlways.
enum TSetupFileCopyArt : uint8_t {
  sfcaAlways = 0,          // always
  sfcaIfNewer = 1,         // target missing, or the source compares greater
  sfcaIfNewerOrEqual = 2,  // target missing, or the source compares greater or equal
  sfcaNever = 3            // only when the target is missing
};

// How two files compare; any other value compares equal.
enum TVersCompare : uint8_t {
  vcNone = 0,            // always equal
  vcVersion = 1,         // version numbers
  vcDate = 2,            // file dates
  vcVersionAndDate = 3,  // versions; dates when the versions are equal
  vcVersionOrDate = 4    // dates when neither side has a version, else versions
};

}  // namespace tarnwick

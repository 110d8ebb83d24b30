// What the file-existence and the ini-entry check test (stored as one byte).
#pragma once

#include <cstdint>

enum TSetupExistCheck : uint8_t {
  secNone = 0,       // do not test
  secMustExist = 1,  // the file (the value) must exist
  secDontExist = 2,  // the file (the value) must not exist
};

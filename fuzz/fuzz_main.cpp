// The libFuzzer entry of one target (QEL_FUZZ_ENTRY names its function).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QEL_FUZZ_ENTRY(data, size); }

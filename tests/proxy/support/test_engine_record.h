// What the test engines (tests/proxy/testengine) record about the calls that
// reach them, shared with the tests through the exported function
// QelTestEngineGetRecord of each test engine.
//
// Each engine export records its ordinal and its arguments (integers and
// bytes as their values, pointers as their addresses, and a copy of the
// first two texts) and answers
// TestEngineAnswer(ordinal). Outputs: every int32_t* argument receives
// TestEngineOutput(ordinal, index), a header record gets FileNo 4242, and
// IdxGetNetworkName and IdxGetVersionsInfo copy "netname" and "direkt" when
// the buffer has room. When the environment variable QEL_TEST_ENGINE_LOG
// names a file, each call also appends "<engine file> <export name>" to it
// (for tests whose calls happen in another process).
#pragma once

#include <cstdint>

struct QelTestEngineCall {
  int32_t ordinal;
  int32_t argc;
  int64_t args[9];
  char texts[2][64];  // the first two text (const char*) arguments, cut to 63 bytes
};

struct QelTestEngineRecord {
  int32_t calls;
  int32_t perOrdinal[128];
  QelTestEngineCall last;
};

using QelTestEngineGetRecordFn = QelTestEngineRecord* (*)();

// Distinct results, negative for odd ordinals, so that a sign or a value
// changed on the way shows.
constexpr int32_t TestEngineAnswer(int32_t ordinal) { return ordinal % 2 != 0 ? -(1000 + ordinal) : 1000 + ordinal; }
constexpr int32_t TestEngineOutput(int32_t ordinal, int index) { return 7000 + ordinal * 10 + index; }

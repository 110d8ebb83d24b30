// Helpers for the data file tests and their helper programs: definition
// files, records and hex dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/DefFile.h"
#include "tests/engine/support/index_fixture.h"

namespace enginetest {

// The values of a definition file with the given keys.
DefFileValues Definition(char kind, int32_t rec_len, const std::vector<KeySpec>& keys, int32_t file_no = 7,
                         int32_t version = 1);

// Writes the definition file for the data file path (its extension changed
// to ".def", lower case as the engine reads it).
void WriteDefinition(const std::string& data_path, const DefFileValues& values);

// "41 42 00 ..." of the bytes.
std::string HexDump(const std::string& bytes);
// Little-endian fields of a byte string.
int32_t I32At(const std::string& bytes, size_t at);
int U16At(const std::string& bytes, size_t at);
std::string LE32(int32_t value);
std::string LE16(int value);

// The deleted positions held in an index file's header, in list order.
std::vector<int32_t> DeletedPositions(const std::string& index_path);

// A fixed-length record: the fields written at their offsets into
// rec_len bytes of fill.
std::string Record(int32_t rec_len, const std::vector<std::pair<int, std::string>>& fields, char fill = '.');
// A variable-length record: prefix (used length, capacity 0) and data, in a
// buffer of rec_len bytes (zeros after the data).
std::string VarRecord(int32_t rec_len, const std::string& data);

}  // namespace enginetest

// The record file of the free-page chain tests and their helper program
// (tests/engine/helpers/chain_peer.cpp): kind I, kChainRecLen bytes, one key
// of kChainKeyLength bytes at 0 (text compared as stored), so that an index
// page holds only 4 to 8 entries and pages are split, merged, freed and
// taken again all the time.
#pragma once

#include <cstdint>
#include <string>

#include "engine/data/DefFile.h"

namespace enginetest {

constexpr int32_t kChainRecLen = 256;
constexpr int32_t kChainKeyLength = 240;
constexpr int32_t kChainFileNo = 4711;

DefFileValues ChainDefinition();
// The record of an id: key 1 the id as digits padded with blanks, then the
// id's letter.
std::string ChainRecord(int id);

}  // namespace enginetest

/*
 * Builds the definition and the records of the free-page chain file. For example, ChainRecord(27)
 * is "27", blanks up to 240 bytes, then 16 'b'.
 */
#include "tests/engine/support/chain_shapes.h"

#include "tests/engine/support/datafile_fixture.h"

namespace enginetest {

DefFileValues ChainDefinition() {
  return Definition('I', kChainRecLen, {{0, kChainKeyLength, kaAlphaNumerisch}}, kChainFileNo);
}

std::string ChainRecord(int id) {
  std::string record = std::to_string(id);
  record.resize(kChainKeyLength, ' ');
  record.resize(kChainRecLen, static_cast<char>('a' + id % 26));
  return record;
}

}  // namespace enginetest

// Lists of exported names for the tests of the engine's interface: what a
// library exports, and a list written out in a test.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace qeltest {

// The dynamic symbols a library defines, as nm lists them.
std::set<std::string> DefinedDynamicSymbols(const std::string& library);

// The words of a written-out list ("IdxOpen, IdxClose, ..."): separated by
// white space, a trailing "," dropped.
std::vector<std::string> Words(const std::string& text);

}  // namespace qeltest

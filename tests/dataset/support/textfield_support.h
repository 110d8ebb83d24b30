// Helpers of the text field file tests.
#pragma once

#include <string>

#include "dataset/textfiles/cTextFieldFile.h"

namespace qeltest {

// The file's lines as stored in memory (UTF-8), joined by "|".
std::string TextFieldLines(const cTextFieldFile& file);

}  // namespace qeltest

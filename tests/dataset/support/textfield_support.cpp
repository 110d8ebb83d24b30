/*
 * Joins the file's in-memory lines in record order as UTF-8, with "|" only between lines.
 */
#include "tests/dataset/support/textfield_support.h"

#include "core/text/codec.h"

namespace qeltest {

std::string TextFieldLines(const cTextFieldFile& file) {
  std::string out;
  for (int32_t i = 0; i < file.RecordCount(); ++i) {
    if (i > 0) out += "|";
    out += UnicodeToUtf8(file.Daten()->GetString(i));
  }
  return out;
}

}  // namespace qeltest

// Links the access-code dialog and its check as the menu does, so that the
// test can search a built program for the clear code. Run with a hash
// setting and a code, it answers whether they match (exit 0) or not (1).
#include <cstdio>

#include "core/text/codec.h"
#include "menu/ui/TFrmExpertPassword.h"
#include "menu/ui/cExpertCode.h"

int main(int argc, char** argv) {
  if (argc == 3) return cExpertCode::matches(Utf8ToUnicode(argv[2]), Utf8ToUnicode(argv[1])) ? 0 : 1;
  // Keeps the dialog in the program.
  std::printf("%p\n", reinterpret_cast<void*>(&TFrmExpertPassword::showDialog));
  return 0;
}

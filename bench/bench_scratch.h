// A private scratch folder for a benchmark program's sample files: made once
// (mode 0700, under $TMPDIR or /tmp) and removed with everything in it when
// the program ends. Never a file straight in /tmp: a folder every user may
// write is one the programs refuse to write in as root without the
// installation's site settings, and its names are anyone's to plant.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qelbench {

inline const std::string& ScratchFolder() {
  // Never destroyed, so that the removal at exit still knows the name.
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* made = new std::string(std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qel-bench-XXXXXX");
    if (mkdtemp(made->data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

}  // namespace qelbench

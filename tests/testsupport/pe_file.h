// A minimal Windows PE file with a version resource, built byte by byte,
// for tests that need files with a version (32- or 64-bit, with or without
// the resource, with a damaged fixed part).
#pragma once

#include <cstdint>
#include <string>

namespace qeltest {

struct PeOptions {
  bool pe64 = false;
  bool with_resource = true;
  bool good_signature = true;
  uint16_t version[4] = {5, 1, 0, 200};
};

// DOS header, "PE\0\0" at 0x80, one section ".rsrc" at RVA 0x1000 (file
// offset 0x200) holding the three-level resource tree and VS_VERSIONINFO.
std::string BuildPe(const PeOptions& o);

}  // namespace qeltest

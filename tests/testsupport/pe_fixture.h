// Test files in the Windows PE format with a version resource, built byte by
// byte: the smallest file the version reader (platform/win/version_info.h)
// accepts, for the tests of file versions and of what compares them.
#pragma once

#include <cstdint>
#include <string>

namespace qeltest {

struct PeOptions {
  bool pe64 = false;            // PE32+ instead of PE32
  bool with_resource = true;    // the resource directory entry set
  bool good_signature = true;   // VS_FIXEDFILEINFO's signature 0xFEEF04BD
  uint16_t version[4] = {5, 1, 0, 200};
};

// DOS header, "PE\0\0" at 0x80, one section ".rsrc" at RVA 0x1000 (file
// offset 0x200) holding the three-level resource tree (RT_VERSION, name 1,
// language 0x407) and VS_VERSIONINFO with the fixed part.
std::string BuildPe(const PeOptions& options = PeOptions());

// A PE file of the version a.b.c.d.
std::string BuildPeWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);

}  // namespace qeltest

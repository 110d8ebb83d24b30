/*
 * Builds a minimal PE image in memory: a 0x200-byte header block (DOS header, PE signature, COFF
 * and optional headers, one section header) followed by one .rsrc section padded to 0x200 bytes.
 * Put16 and Put32 write little-endian values at fixed offsets and grow the string with zero bytes,
 * so every field left unwritten stays zero. PeOptions picks the machine and header sizes, whether
 * the resource data directory points at the section, the fixed-info signature and the version
 * numbers.
 */
#include "tests/testsupport/pe_fixture.h"

namespace qeltest {

namespace {

void Put16(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

}  // namespace

std::string BuildPe(const PeOptions& o) {
  std::string b(0x200, '\0');
  b[0] = 'M', b[1] = 'Z';
  Put32(b, 0x3C, 0x80);
  b.replace(0x80, 4, std::string("PE\0\0", 4));
  const size_t coff = 0x84, optional = coff + 20;
  const uint32_t optional_size = o.pe64 ? 240 : 224;
  Put16(b, coff, o.pe64 ? 0x8664 : 0x14C);
  Put16(b, coff + 2, 1);  // one section
  Put16(b, coff + 16, optional_size);
  Put16(b, coff + 18, 0x0102);
  Put16(b, optional, o.pe64 ? 0x20B : 0x10B);
  // Sixteen 8-byte directories end exactly at the optional header's size: 96 + 128 = 224 for PE32,
  // 112 + 128 = 240 for PE32+.
  const size_t count_at = optional + (o.pe64 ? 108 : 92), dirs_at = optional + (o.pe64 ? 112 : 96);
  Put32(b, count_at, 16);

  // The resource section.
  std::string r;
  const uint32_t kSubdir = 0x80000000u;
  auto directory = [&r](size_t at, uint32_t id, uint32_t target) {
    Put16(r, at + 14, 1);  // one numbered entry
    Put32(r, at + 16, id);
    Put32(r, at + 20, target);
  };
  // Each directory is 24 bytes: the 16-byte header, with its id-entry count at offset 14, then one
  // 8-byte entry; the high bit of the target marks a subdirectory.
  directory(0x00, 16, kSubdir | 0x18);     // RT_VERSION
  directory(0x18, 1, kSubdir | 0x30);      // name 1
  directory(0x30, 0x407, 0x48);            // language German -> data entry
  const uint32_t block_at = 0x58, block_size = 92;
  // The data entry's offset is an RVA, not a section offset: 0x1000 + 0x58 = 0x1058.
  Put32(r, 0x48, 0x1000 + block_at);
  Put32(r, 0x4C, block_size);
  Put16(r, block_at, block_size);  // wLength
  Put16(r, block_at + 2, 52);      // wValueLength
  Put16(r, block_at + 4, 0);       // wType
  const std::u16string key = u"VS_VERSION_INFO";
  for (size_t i = 0; i < key.size(); ++i) Put16(r, block_at + 6 + 2 * i, key[i]);
  Put16(r, block_at + 6 + 2 * key.size(), 0);
  // 6 header bytes plus 32 bytes of key and terminator give 38, padded to 40; 40 + 52 fixed bytes
  // = 92 = wLength.
  const size_t fixed = block_at + 40;
  Put32(r, fixed, o.good_signature ? 0xFEEF04BD : 0x12345678);
  Put32(r, fixed + 4, 0x10000);
  Put32(r, fixed + 8, uint32_t{o.version[0]} << 16 | o.version[1]);
  Put32(r, fixed + 12, uint32_t{o.version[2]} << 16 | o.version[3]);
  Put32(r, fixed + 48, 0);  // the last field: the block is complete
  r.resize((r.size() + 0x1FF) & ~size_t{0x1FF}, '\0');

  if (o.with_resource) {
    Put32(b, dirs_at + 2 * 8, 0x1000);
    Put32(b, dirs_at + 2 * 8 + 4, static_cast<uint32_t>(r.size()));
  }
  const size_t section = optional + optional_size;
  b.replace(section, 5, ".rsrc");
  Put32(b, section + 8, static_cast<uint32_t>(r.size()));   // virtual size
  Put32(b, section + 12, 0x1000);                           // virtual address
  Put32(b, section + 16, static_cast<uint32_t>(r.size()));  // raw size
  Put32(b, section + 20, 0x200);                            // raw offset
  b.resize(0x200, '\0');
  return b + r;
}

std::string BuildPeWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
  PeOptions options;
  options.version[0] = major;
  options.version[1] = minor;
  options.version[2] = release;
  options.version[3] = build;
  return BuildPe(options);
}

}  // namespace qeltest

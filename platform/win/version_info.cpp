// Readers of the version of PE and ELF files (layouts in version_info.h).

#include "platform/win/version_info.h"

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// Bounded reads from an open file.
class FileReader {
 public:
  // The size is taken once. When it cannot be read it stays 0, and every later Read of at least
  // one byte fails.
  explicit FileReader(FileHandle handle) : handle_(handle) {
    if (!GetFileSize(handle_, &size_)) size_ = 0;
  }

  int64_t size() const { return size_; }

  // Reads exactly `count` bytes at `offset`; false when they are not all there.
  bool Read(uint64_t offset, void* buffer, uint32_t count) const {
    // Compares count with the bytes left instead of adding, so nothing overflows: with size 100,
    // offset 90 and count 16, 16 > 10 fails.
    if (offset > static_cast<uint64_t>(size_) || count > static_cast<uint64_t>(size_) - offset) return false;
    uint32_t got = 0;
    // A read that returns fewer bytes than asked for also fails.
    return SetFilePointer(handle_, static_cast<int64_t>(offset), kFileBegin, nullptr) &&
           ReadFile(handle_, buffer, count, &got) && got == count;
  }

  // Resizes first. A count of 0 succeeds without touching the file.
  bool Read(uint64_t offset, std::vector<uint8_t>* bytes, uint32_t count) const {
    bytes->resize(count);
    return count == 0 || Read(offset, bytes->data(), count);
  }

 private:
  FileHandle handle_;
  int64_t size_ = 0;
};

// Decodes little-endian whatever the host's byte order.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// ---- PE ---------------------------------------------------------------------

constexpr uint32_t kResourceTypeVersion = 16;
// Checked at the start of the fixed info that follows the VS_VERSION_INFO key.
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint32_t kMaxSections = 96;           // the PE format's own limit
// These caps bound allocations and reads whose sizes come from the file.
constexpr uint32_t kMaxDirectoryEntries = 4096;
constexpr uint32_t kMaxVersionBlock = 1 << 20;

// The file's section header holds these fields in another order; ReadHeaders maps them.
struct Section {
  uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

class PeReader {
 public:
  explicit PeReader(const FileReader& file) : file_(file) {}

  // Each step before the version block is read gives kNone on failure. After that, a block that
  // cannot be parsed gives kEmpty.
  VersionInfoStatus Read(FileVersionNumbers* numbers) {
    uint32_t resource_rva = 0;
    if (!ReadHeaders(&resource_rva) || resource_rva == 0) return VersionInfoStatus::kNone;
    uint64_t tree = 0;
    // 16 bytes is the size of a directory header, and the whole header must lie in one section's
    // raw data.
    if (!RvaToOffset(resource_rva, 16, &tree)) return VersionInfoStatus::kNone;
    tree_ = tree;
    // Type 16, then the first name, then the first language.
    uint32_t entry = 0;
    if (!FindEntry(0, kResourceTypeVersion, true, &entry)) return VersionInfoStatus::kNone;
    if (!FindEntry(entry, 0, false, &entry)) return VersionInfoStatus::kNone;
    if (!FindEntry(entry, 0, false, &entry)) return VersionInfoStatus::kNone;
    // A set high bit marks a sub-directory. A language entry must point to a 16-byte data entry
    // holding the block's RVA at 0 and its size at 4.
    if (entry & 0x80000000u) return VersionInfoStatus::kNone;  // a leaf must be data
    uint8_t data[16];
    if (!file_.Read(tree_ + entry, data, sizeof data)) return VersionInfoStatus::kNone;
    uint32_t block_rva = Le32(data), block_size = Le32(data + 4);
    uint64_t block_offset = 0;
    // An empty block or one over 1 MiB is refused before any allocation.
    if (block_size == 0 || block_size > kMaxVersionBlock || !RvaToOffset(block_rva, block_size, &block_offset))
      return VersionInfoStatus::kNone;
    std::vector<uint8_t> block;
    if (!file_.Read(block_offset, &block, block_size)) return VersionInfoStatus::kNone;
    // The resource is there: from here on a failure leaves "a version of 0".
    return ReadFixedInfo(block, numbers) ? VersionInfoStatus::kFound : VersionInfoStatus::kEmpty;
  }

 private:
  bool ReadHeaders(uint32_t* resource_rva) {
    uint8_t dos[64];
    // The DOS header holds the PE header's offset at 0x3C. The 24 bytes read next are the
    // signature and the COFF header, with the section count at +6 and the optional header's size
    // at +20.
    if (!file_.Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    uint32_t pe = Le32(dos + 0x3C);
    uint8_t header[24];
    if (!file_.Read(pe, header, sizeof header) || std::memcmp(header, "PE\0\0", 4) != 0) return false;
    uint32_t section_count = Le16(header + 4 + 2);
    uint32_t optional_size = Le16(header + 4 + 16);
    uint64_t optional = uint64_t{pe} + 24;
    if (section_count == 0 || section_count > kMaxSections || optional_size < 2) return false;
    std::vector<uint8_t> opt;
    if (!file_.Read(optional, &opt, optional_size)) return false;
    uint16_t magic = Le16(opt.data());
    size_t count_at, dirs_at;
    // PE32 (0x10B) holds the directory count at 92 and the directories at 96; PE32+ (0x20B) at 108
    // and 112. The resource directory is the third 8-byte entry, so the count must exceed 2 and
    // room for three entries is required.
    if (magic == 0x10B) {
      count_at = 92, dirs_at = 96;
    } else if (magic == 0x20B) {
      count_at = 108, dirs_at = 112;
    } else {
      return false;
    }
    *resource_rva = 0;
    if (opt.size() >= count_at + 4 && Le32(&opt[count_at]) > 2 && opt.size() >= dirs_at + 3 * 8)
      *resource_rva = Le32(&opt[dirs_at + 2 * 8]);
    std::vector<uint8_t> table;
    // The section table follows the optional header, 40 bytes per section: virtual size at 8,
    // address at 12, raw size at 16, raw offset at 20.
    if (!file_.Read(optional + optional_size, &table, section_count * 40)) return false;
    for (uint32_t i = 0; i < section_count; ++i) {
      const uint8_t* s = &table[i * 40];
      sections_.push_back({Le32(s + 12), Le32(s + 8), Le32(s + 20), Le32(s + 16)});
    }
    return true;
  }

  // The file offset of `size` bytes at an RVA, all inside one section's raw data.
  bool RvaToOffset(uint32_t rva, uint32_t size, uint64_t* offset) const {
    // The larger size decides which section holds the RVA, but the bytes must lie in its raw data.
    // In a section at 0x3000 with raw size 0x200 and virtual size 0x400, RVA 0x3300 fails
    // outright, since no other section is tried.
    for (const Section& s : sections_) {
      uint64_t extent = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
      if (rva < s.virtual_address || rva - uint64_t{s.virtual_address} >= extent) continue;
      uint64_t within = rva - uint64_t{s.virtual_address};
      if (within + size > s.raw_size) return false;
      *offset = uint64_t{s.raw_offset} + within;
      return true;
    }
    return false;
  }

  // In the directory at `directory` (relative to the tree): the entry with
  // the id (by_id), or the first entry. Answers its offset field.
  bool FindEntry(uint32_t directory, uint32_t id, bool by_id, uint32_t* target) {
    // The high bit marks directories, so it is cleared to get the offset.
    directory &= 0x7FFFFFFFu;
    // depth_ counts calls over the reader's whole life, so at most three directories are read and
    // a looping tree stops.
    if (++depth_ > 3) return false;
    uint8_t header[16];
    if (!file_.Read(tree_ + directory, header, sizeof header)) return false;
    // Counts of named and of numbered entries. Each 8-byte entry is a name or id and an offset. A
    // search by id skips named entries, whose high bit is set.
    uint32_t named = Le16(header + 12), numbered = Le16(header + 14);
    uint32_t total = named + numbered;
    if (total == 0 || total > kMaxDirectoryEntries) return false;
    std::vector<uint8_t> entries;
    if (!file_.Read(tree_ + directory + 16, &entries, total * 8)) return false;
    for (uint32_t i = 0; i < total; ++i) {
      uint32_t name = Le32(&entries[i * 8]);
      if (by_id && ((name & 0x80000000u) || name != id)) continue;
      *target = Le32(&entries[i * 8 + 4]);
      // At the first two levels the entry must lead to a directory. At the third, Read checks that
      // it leads to data.
      if (depth_ < 3 && !(*target & 0x80000000u)) return false;  // must lead to a directory
      return true;
    }
    return false;
  }

  static bool ReadFixedInfo(const std::vector<uint8_t>& block, FileVersionNumbers* numbers) {
    constexpr size_t kValueAt = 40;  // 6 bytes of header + 34 bytes of key, aligned to 4
    if (block.size() < kValueAt + 16) return false;
    uint16_t length = Le16(&block[0]), value_length = Le16(&block[2]);
    // wLength must lie within the block, and wValueLength must cover the 16 bytes read from the
    // fixed info.
    if (length < kValueAt + 16 || length > block.size() || value_length < 16) return false;
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    // The key is compared as 16 UTF-16 units, its terminator included.
    for (size_t i = 0; i < 16; ++i)
      if (Le16(&block[6 + 2 * i]) != static_cast<uint16_t>(kKey[i])) return false;
    const uint8_t* fixed = &block[kValueAt];
    if (Le32(fixed) != kFixedFileInfoSignature) return false;
    // File version, high then low word: ms 0x00030002 and ls 0x00010005 give 3.2.1.5.
    uint32_t ms = Le32(fixed + 8), ls = Le32(fixed + 12);
    numbers->major = static_cast<uint16_t>(ms >> 16);
    numbers->minor = static_cast<uint16_t>(ms & 0xFFFF);
    numbers->release = static_cast<uint16_t>(ls >> 16);
    numbers->build = static_cast<uint16_t>(ls & 0xFFFF);
    return true;
  }

  // A reference: the reader must not outlive the FileReader, and ReadFileVersion keeps both in one
  // block.
  const FileReader& file_;
  std::vector<Section> sections_;
  uint64_t tree_ = 0;
  int depth_ = 0;
};

// ---- ELF --------------------------------------------------------------------

constexpr uint32_t kElfNoteType = 1;
// Section type of notes.
constexpr uint32_t kSectionTypeNote = 7;
constexpr uint32_t kMaxElfSections = 4096;
constexpr uint32_t kMaxNoteSection = 1 << 16;

class ElfReader {
 public:
  explicit ElfReader(const FileReader& file) : file_(file) {}

  VersionInfoStatus Read(FileVersionNumbers* numbers) {
    uint8_t ident[64];
    // The first 16 bytes hold the class at 4 (1 for 32-bit, 2 for 64-bit) and the byte order at 5
    // (1 little, 2 big). The full header of 52 or 64 bytes is then read into the same buffer.
    if (!file_.Read(0, ident, 16) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return VersionInfoStatus::kNone;
    bool is64 = ident[4] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && ident[5] != 2)) return VersionInfoStatus::kNone;
    big_endian_ = ident[5] == 2;
    if (!file_.Read(0, ident, is64 ? 64 : 52)) return VersionInfoStatus::kNone;
    // Section table offset, entry size and count are at 0x20, 0x2E and 0x30 in 32-bit headers and
    // at 0x28, 0x3A and 0x3C in 64-bit ones.
    uint64_t section_offset = is64 ? U64(ident + 0x28) : U32(ident + 0x20);
    uint32_t entry_size = U16(ident + (is64 ? 0x3A : 0x2E));
    uint32_t count = U16(ident + (is64 ? 0x3C : 0x30));
    uint32_t min_entry = is64 ? 64 : 40;
    // With both caps the table read stays under 4096 x 256 bytes, 1 MiB.
    if (count == 0 || count > kMaxElfSections || entry_size < min_entry || entry_size > 256)
      return VersionInfoStatus::kNone;
    std::vector<uint8_t> table;
    if (!file_.Read(section_offset, &table, count * entry_size)) return VersionInfoStatus::kNone;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* s = &table[i * entry_size];
      // Sections of another type, note sections over 64 KiB and unreadable ones are skipped, and
      // the next section is tried.
      if (U32(s + 4) != kSectionTypeNote) continue;
      uint64_t offset = is64 ? U64(s + 0x18) : U32(s + 0x10);
      uint64_t size = is64 ? U64(s + 0x20) : U32(s + 0x14);
      uint64_t align = is64 ? U64(s + 0x30) : U32(s + 0x20);
      if (size > kMaxNoteSection) continue;
      std::vector<uint8_t> notes;
      if (!file_.Read(offset, &notes, static_cast<uint32_t>(size))) continue;
      // Notes are padded to 8 only when the section's alignment is exactly 8, otherwise to 4.
      if (FindNote(notes, align == 8 ? 8 : 4, numbers)) return VersionInfoStatus::kFound;
    }
    return VersionInfoStatus::kNone;
  }

 private:
  // Use big_endian_, so they are valid only after Read has set it from the header.
  uint16_t U16(const uint8_t* p) const { return big_endian_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : Le16(p); }
  uint32_t U32(const uint8_t* p) const {
    return big_endian_ ? static_cast<uint32_t>(U16(p)) << 16 | U16(p + 2) : Le32(p);
  }
  uint64_t U64(const uint8_t* p) const {
    return big_endian_ ? uint64_t{U32(p)} << 32 | U32(p + 4) : uint64_t{Le32(p + 4)} << 32 | Le32(p);
  }

  bool FindNote(const std::vector<uint8_t>& notes, size_t align, FileVersionNumbers* numbers) const {
    // Each note is a 12-byte header (name size, description size, type), then the name and the
    // description, each padded to align. With a name size of 11 and align 4 the name takes 12
    // bytes and the description starts 24 bytes after the note.
    auto padded = [align](uint64_t n) { return (n + align - 1) / align * align; };
    size_t pos = 0;
    while (pos + 12 <= notes.size()) {
      uint64_t name_size = U32(&notes[pos]), desc_size = U32(&notes[pos + 4]);
      uint32_t type = U32(&notes[pos + 8]);
      uint64_t name_at = pos + 12, desc_at = name_at + padded(name_size);
      // A size that runs past the section ends the search in this section. The check subtracts
      // instead of adding, so nothing overflows.
      if (desc_at > notes.size() || desc_size > notes.size() - desc_at) return false;
      // The 11 bytes are "QELVERSION" with its terminator. The 8-byte description holds four
      // 16-bit numbers in the file's byte order.
      if (type == kElfNoteType && name_size == 11 && std::memcmp(&notes[name_at], "QELVERSION", 11) == 0 &&
          desc_size == 8) {
        const uint8_t* d = &notes[desc_at];
        numbers->major = U16(d);
        numbers->minor = U16(d + 2);
        numbers->release = U16(d + 4);
        numbers->build = U16(d + 6);
        return true;
      }
      pos = static_cast<size_t>(desc_at + padded(desc_size));
    }
    return false;
  }

  const FileReader& file_;
  bool big_endian_ = false;
};

}  // namespace

VersionInfoStatus ReadFileVersion(const std::string& path, FileVersionNumbers* numbers) {
  *numbers = FileVersionNumbers();
  // Opened with every sharing mode, so the read does not block other openers of the file.
  FileHandle handle = CreateFile(path, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete,
                                 kOpenExisting, kFileAttributeNormal);
  if (handle == kInvalidFileHandle) return VersionInfoStatus::kNone;
  VersionInfoStatus status;
  {
    FileReader file(handle);
    // Zeroed, so a file shorter than 4 bytes is not taken as PE and goes to the ELF reader, which
    // then finds no header.
    uint8_t magic[4] = {};
    file.Read(0, magic, 4);
    if (magic[0] == 'M' && magic[1] == 'Z') status = PeReader(file).Read(numbers);
    else status = ElfReader(file).Read(numbers);
  }
  // The block above ends the FileReader before its handle is closed.
  CloseHandle(handle);
  // Only a found version is kept: kEmpty and kNone both leave zeros, and only kNone sets the last
  // error.
  if (status != VersionInfoStatus::kFound) *numbers = FileVersionNumbers();
  if (status == VersionInfoStatus::kNone) SetLastError(kErrorResourceTypeNotFound);
  return status;
}

}  // namespace platform

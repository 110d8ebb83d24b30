// File versions (GetFileVersionInfoSizeW / GetFileVersionInfoW /
// VerQueryValueW "\").
//
// Two kinds of files carry a four-part version:
// - Windows PE files (32- and 64-bit executables and libraries: the setups
//   and programs that the install checks compare) hold a VS_VERSIONINFO
//   resource whose fixed part gives the file version;
// - our own ELF deliverables hold a version note that the build writes
//   (cmake/QelVersion.cmake, qel_embed_version).
// Every other file, and every damaged one, has no version. The readers
// check every offset and size against the file before they use it; a file
// they cannot make sense of answers kNone, never a crash or a guess.
//
// The layouts read (all numbers little-endian unless the ELF header says
// otherwise):
//
// PE: "MZ" at 0, the 32-bit offset of "PE\0\0" at 0x3C; after the signature
// the 20-byte file header (number of sections at +2, size of the optional
// header at +16), then the optional header (magic 0x10B for 32-bit, 0x20B
// for 64-bit; the number of data directories at +92 / +108, the directories
// of 8 bytes each at +96 / +112, the resource directory being the third),
// then the section table (40 bytes a section: virtual size at +8, virtual
// address at +12, raw size at +16, raw offset at +20). The resource tree is
// three levels of directories (16-byte header with the counts of named and
// numbered entries at +12 and +14, then 8-byte entries: name or id, offset
// with the high bit marking a subdirectory, relative to the tree's start):
// type 16 (RT_VERSION), then the first name, then the first language, whose
// 16-byte data entry gives the block's address (an RVA) and size. The block:
// wLength, wValueLength, wType (16 bits each), the key "VS_VERSION_INFO"
// in UTF-16 with its terminator, padding to 4 bytes (the value starts at
// offset 40), then VS_FIXEDFILEINFO: signature 0xFEEF04BD, structure
// version, file version MS (major << 16 | minor), file version LS
// (release << 16 | build), ...
//
// ELF: a note (in any SHT_NOTE section, usually ".note.qel.version"):
// namesz 11, descsz 8, type 1, name "QELVERSION\0" padded to 12 bytes, then
// the description: major, minor, release, build as 16-bit numbers in the
// file's byte order.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct FileVersionNumbers {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t release = 0;
  uint16_t build = 0;
};

enum class VersionInfoStatus {
  kNone,   // no version resource (GetFileVersionInfoSizeW answers 0)
  kEmpty,  // a version resource without a readable fixed part (VerQueryValueW fails)
  kFound,  // *numbers filled
};

// Reads the version of the file (Windows or native path). A file that cannot
// be opened answers kNone with the last error set.
VersionInfoStatus ReadFileVersion(const std::string& path, FileVersionNumbers* numbers);

}  // namespace platform

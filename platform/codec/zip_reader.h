// Reading ZIP archives (the update packages of the menu), on libzip.
//
// An archive is opened read-only with libzip's consistency checks of the
// central directory. Items are named as stored: ZIP tools write "/" between
// folders, tools on Windows sometimes "\"; both are kept as stored and the
// callers split on either. An item whose name ends in a separator is a
// folder. The Unix mode is taken from the external attributes of items made
// on a Unix system (upper 16 bits); items made elsewhere have none.
//
// Item data is read in pieces and checked against the stored CRC-32 at its
// end: a reader must treat what it received as unusable until ReadItem
// answers true (damaged data fails after some pieces were handed out).
//
// Errors (last error): 2 the archive is missing, 13 it is no sound archive
// (not a ZIP, truncated, inconsistent directory), 23 an item's data is
// damaged (CRC mismatch, undecodable, encrypted), 87 an index out of range.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct zip;

namespace platform {

constexpr uint32_t kErrorCrc = 23;

struct ZipItem {
  std::string name;  // stored name, UTF-8
  uint64_t size = 0;
  bool is_folder = false;      // the name ends in "/" or "\"
  bool is_link = false;        // a symbolic link (Unix mode of a link)
  bool has_unix_mode = false;  // made on Unix with a mode other than 0
  uint32_t unix_mode = 0;      // the permission bits (07777)
};

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive (Windows or native path); closes one opened before.
  bool Open(const std::string& path);
  void Close();
  bool is_open() const { return archive_ != nullptr; }

  // The number of items (0 when none is open).
  int64_t Count() const;
  // The item's description; false (87) for an index out of range.
  bool Item(int64_t index, ZipItem* item) const;
  // Hands the item's data to the sink in pieces (see above). A sink that
  // answers false stops the read: ReadItem answers false with the last
  // error the sink set.
  bool ReadItem(int64_t index, const std::function<bool(const char* data, size_t size)>& sink);
  // Reads every item's data (CRC-checked) and keeps nothing: true when the
  // whole archive is sound.
  bool CheckAll();

 private:
  zip* archive_ = nullptr;
};

// The file-name part of a stored name (after the last "/" or "\").
std::string ZipItemFileName(const std::string& stored_name);

}  // namespace platform

// Builds ZIP archives for tests (update packages), on libzip: items with
// their stored names, data and optional Unix mode, deflated; and a way to
// damage an item's stored data so that its CRC check fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

struct ZipFixtureItem {
  std::string name;  // stored name; ending in "/" makes a folder
  std::string data;
  uint32_t unix_mode = 0;  // 0: no Unix mode stored
};

// Writes the archive (replacing any file there); false on failure.
bool WriteZip(const std::string& path, const std::vector<ZipFixtureItem>& items);

// The same with every item stored uncompressed, so that an item's data can
// be found in the file and damaged (DamageFileBytes).
bool WriteZipStored(const std::string& path, const std::vector<ZipFixtureItem>& items);
// Changes the first byte of the first occurrence of `marker` in the file:
// the item holding it then fails its CRC check.
bool DamageFileBytes(const std::string& path, const std::string& marker);

}  // namespace qeltest

#include "tests/testsupport/zip_fixture.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>

#include "tests/testsupport/temp_dir.h"

namespace qeltest {

namespace {

bool Write(const std::string& path, const std::vector<ZipFixtureItem>& items, bool stored) {
  std::remove(path.c_str());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  bool ok = true;
  for (const ZipFixtureItem& item : items) {
    zip_int64_t index;
    if (!item.name.empty() && item.name.back() == '/') {
      index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
      index = source == nullptr ? -1 : zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0 && source != nullptr) zip_source_free(source);
    }
    if (index < 0) {
      ok = false;
      break;
    }
    if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (item.unix_mode != 0)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFREG | item.unix_mode) << 16);
  }
  if (!ok) {
    zip_discard(archive);
    return false;
  }
  return zip_close(archive) == 0;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipFixtureItem>& items) { return Write(path, items, false); }

bool WriteZipStored(const std::string& path, const std::vector<ZipFixtureItem>& items) {
  return Write(path, items, true);
}

bool DamageFileBytes(const std::string& path, const std::string& marker) {
  std::string bytes = ReadFileBytes(path);
  const size_t at = bytes.find(marker);
  if (at == std::string::npos) return false;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
  WriteFileBytes(path, bytes);
  return true;
}

}  // namespace qeltest

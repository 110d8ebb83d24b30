/*
 * Wraps a libzip archive opened read-only with consistency checks, to describe items and stream
 * their data. Count answers 0 with no archive open, so Item and ReadItem, which range-check
 * against it, fail with invalid-parameter when nothing is open. CheckAll runs ReadItem over every
 * item with a sink that keeps nothing, so only the CRC and decoding checks decide its result.
 */
#include "platform/codec/zip_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <vector>

#include "platform/path.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"

namespace platform {

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close() {
  if (archive_ != nullptr) {
    zip_discard(archive_);  // read-only: nothing to write back
    archive_ = nullptr;
  }
}

bool ZipReader::Open(const std::string& path) {
  Close();
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  int error = 0;
  archive_ = zip_open(native.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive_ == nullptr) {
    // Only a missing file becomes file-not-found; any other libzip open error, a failed
    // consistency check included, becomes invalid data.
    SetLastError(error == ZIP_ER_NOENT ? kErrorFileNotFound : kErrorInvalidData);
    return false;
  }
  return true;
}

int64_t ZipReader::Count() const { return archive_ == nullptr ? 0 : zip_get_num_entries(archive_, 0); }

bool ZipReader::Item(int64_t index, ZipItem* item) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // Checking Count() first keeps zip_stat_index away from a closed archive or an index past the
  // end; an entry without a name is refused too.
  if (index < 0 || index >= Count() || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & ZIP_STAT_NAME) == 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *item = ZipItem();
  item->name = st.name;
  item->size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
  item->is_folder = !item->name.empty() && (item->name.back() == '/' || item->name.back() == '\\');
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_, static_cast<zip_uint64_t>(index), 0, &opsys, &attributes) == 0 &&
      opsys == ZIP_OPSYS_UNIX) {
    // The upper 16 bits hold the Unix st_mode: attributes 0x81A40000 give mode 0100644, a regular
    // file with unix_mode 0644 and has_unix_mode true.
    const uint32_t mode = attributes >> 16;
    item->is_link = S_ISLNK(mode);
    item->has_unix_mode = (mode & 07777) != 0;
    item->unix_mode = mode & 07777;
  }
  return true;
}

bool ZipReader::ReadItem(int64_t index, const std::function<bool(const char*, size_t)>& sink) {
  if (index < 0 || index >= Count()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    SetLastError(kErrorCrc);
    return false;
  }
  // One 64 KiB buffer is reused for every piece, so memory stays fixed whatever the item's size.
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    // libzip checks the CRC when the last piece has been read and answers -1
    // for a mismatch.
    const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
    if (got < 0) {
      SetLastError(kErrorCrc);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!sink(buffer.data(), static_cast<size_t>(got))) {
      ok = false;  // the sink's error stays
      break;
    }
  }
  // A close error replaces the result only when the read succeeded, so an earlier CRC or sink
  // error stays the last error.
  if (zip_fclose(file) != 0 && ok) {
    SetLastError(kErrorCrc);
    ok = false;
  }
  return ok;
}

bool ZipReader::CheckAll() {
  if (archive_ == nullptr) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  const int64_t count = Count();
  for (int64_t i = 0; i < count; ++i) {
    if (!ReadItem(i, [](const char*, size_t) { return true; })) return false;
  }
  return true;
}

std::string ZipItemFileName(const std::string& stored_name) {
  // A name ending in a separator, such as "dir/", gives an empty string.
  const size_t sep = stored_name.find_last_of("/\\");
  return sep == std::string::npos ? stored_name : stored_name.substr(sep + 1);
}

}  // namespace platform

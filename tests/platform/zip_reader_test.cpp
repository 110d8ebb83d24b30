/*
 * Checks ZipReader on archives written by the test fixtures. Open comes first, then Count and Item
 * give each entry's stored name, Unix mode, folder flag and size, ReadItem streams an entry's data
 * to a callback, and CheckAll checks every entry. Failures return false and set the last error:
 * file not found, invalid data for a file that is not an archive, a CRC error for damaged data,
 * and invalid parameter for an index past the end.
 */
#include "platform/codec/zip_reader.h"

#include <gtest/gtest.h>

#include "platform/win/registry.h"  // kErrorInvalidData
#include "platform/win/win_error.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

// Gathers an item's pieces into one string; the callback returns true to keep reading, and *ok
// gets ReadItem's result.
std::string ReadAll(platform::ZipReader& zip, int64_t index, bool* ok) {
  std::string data;
  *ok = zip.ReadItem(index, [&](const char* d, size_t n) {
    data.append(d, n);
    return true;
  });
  return data;
}

TEST(ZipReader, ItemsKeepTheirStoredNamesModesAndData) {
  qeltest::TempDir dir;
  const std::string big(200000, 'x');
  ASSERT_TRUE(qeltest::WriteZip(dir.file("p.zip"),
                                {{"Bin\\tolvane.EXE", big, 0700}, {"docs/", ""}, {"docs/readme.txt", "hello"}}));
  platform::ZipReader zip;
  ASSERT_TRUE(zip.Open(dir.file("p.zip")));
  ASSERT_EQ(zip.Count(), 3);
  platform::ZipItem item;
  ASSERT_TRUE(zip.Item(0, &item));
  EXPECT_EQ(item.name, "Bin\\tolvane.EXE");
  // The name keeps its backslash as stored, while ZipItemFileName treats the backslash as a folder
  // separator.
  EXPECT_EQ(platform::ZipItemFileName(item.name), "tolvane.EXE");
  EXPECT_TRUE(item.has_unix_mode);
  EXPECT_EQ(item.unix_mode, 0700u);
  EXPECT_FALSE(item.is_folder);
  EXPECT_EQ(item.size, big.size());
  ASSERT_TRUE(zip.Item(1, &item));
  EXPECT_TRUE(item.is_folder);
  bool ok = false;
  EXPECT_EQ(ReadAll(zip, 0, &ok), big);  // handed out in several pieces
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadAll(zip, 2, &ok), "hello");
  EXPECT_TRUE(zip.CheckAll());
  EXPECT_FALSE(zip.Item(3, &item));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

TEST(ZipReader, MissingNoArchiveAndDamagedDataHaveTheirErrors) {
  qeltest::TempDir dir;
  platform::ZipReader zip;
  EXPECT_FALSE(zip.Open(dir.file("none.zip")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  qeltest::WriteFileBytes(dir.file("text.zip"), "PK but not really a zip archive");
  EXPECT_FALSE(zip.Open(dir.file("text.zip")));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidData);

  ASSERT_TRUE(qeltest::WriteZipStored(dir.file("d.zip"), {{"a", "sound"}, {"b", "some DAMAGEME data"}}));
  // The entries are stored uncompressed, so the marker bytes sit in the file and damaging them
  // spoils only b's data, leaving a intact.
  ASSERT_TRUE(qeltest::DamageFileBytes(dir.file("d.zip"), "DAMAGEME"));
  ASSERT_TRUE(zip.Open(dir.file("d.zip")));
  bool ok = false;
  ReadAll(zip, 0, &ok);
  EXPECT_TRUE(ok);
  ReadAll(zip, 1, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorCrc);
  EXPECT_FALSE(zip.CheckAll());
}

}  // namespace

// cFileVersion: dotted text, comparisons, and versions read from Windows PE
// files (built by tests/testsupport/pe_fixture.h), from our own ELF files,
// and "no version" for everything else, damaged PE files included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/base/Exception.h"
#include "core/lists/cList.h"
#include "core/system/cFileVersion.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "tests/testsupport/pe_fixture.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using qeltest::BuildPe;
using qeltest::PeOptions;

// Each test gets its own temporary directory in dir_. Fixture writes the given bytes there under
// the given name and returns the path as a String, so every reading test hands cFileVersion a real
// file on disk.
class FileVersionTest : public ::testing::Test {
 protected:
  String Fixture(const std::string& name, const std::string& bytes) {
    qeltest::WriteFileBytes(dir_.file(name), bytes);
    return Utf8ToUnicode(dir_.file(name));
  }
  qeltest::TempDir dir_;
};

// The loop reads a 32-bit and a 64-bit build, giving them different first parts (5 and 12) so a
// result taken from the wrong file would show. The remaining parts, 1.0.200, are BuildPe's
// defaults.
TEST_F(FileVersionTest, ReadsTheVersionResourceOf32And64BitPeFiles) {
  for (bool pe64 : {false, true}) {
    PeOptions options;
    options.pe64 = pe64;
    options.version[0] = pe64 ? 12 : 5;
    cFileVersion v = cFileVersion::FileCreate(Fixture(pe64 ? "setup64.exe" : "setup.exe", BuildPe(options)));
    EXPECT_TRUE(v.HasVersion());
    EXPECT_EQ(v.GetAsString(), pe64 ? u"12.1.0.200" : u"5.1.0.200");
  }
  EXPECT_EQ(GetFileVersionStr(Utf8ToUnicode(dir_.file("SETUP.EXE")), 2), u"5.1") << "found without regard to case";
}

TEST_F(FileVersionTest, NoVersionForOtherAndDamagedFiles) {
  PeOptions none;
  none.with_resource = false;
  PeOptions bad;
  bad.good_signature = false;
  struct Case {
    const char* name;
    std::string bytes;
    bool has_version;
  };
  // One default build serves both truncation cases, so each cut differs from a readable file only
  // in its length.
  const std::string pe = BuildPe(PeOptions());
  const Case cases[] = {
      {"readme.txt", "Version 5.1.0.200\r\n", false},
      {"empty.dll", "", false},
      {"noresource.exe", BuildPe(none), false},
      {"truncated.exe", pe.substr(0, pe.size() / 2), false},
      {"truncated_block.exe", pe.substr(0, 0x200 + 0x58 + 60), false},
      {"mz_only.exe", "MZ", false},
      {"badsignature.exe", BuildPe(bad), true},  // a resource, but no fixed part: 0.0.0.0
  };
  for (const Case& c : cases) {
    cFileVersion v(9, 9, 9, 9);
    v.Read(Fixture(c.name, c.bytes));
    EXPECT_EQ(v.HasVersion(), c.has_version) << c.name;
    EXPECT_EQ(v.GetAsString(), u"0.0.0.0") << c.name;
  }
  // A path that does not exist must give an object without a version; an exception leaving
  // FileCreate would fail the test.
  cFileVersion missing = cFileVersion::FileCreate(Utf8ToUnicode(dir_.file("missing.exe")));
  EXPECT_FALSE(missing.HasVersion());
}

TEST_F(FileVersionTest, EveryCutAndEveryDamagedByteIsHandled) {
  // Every prefix of the file that ends before the version block is complete,
  // and the file with each byte of its headers and resource tree replaced by
  // 0xFF: never a crash, never a wrong version.
  for (bool pe64 : {false, true}) {
    PeOptions options;
    options.pe64 = pe64;
    const std::string pe = BuildPe(options);
    String name = Utf8ToUnicode(dir_.file("cut.exe"));
    const size_t block_end = 0x200 + 0x58 + 92;
    // The 64-bit build checks every fifth prefix rather than every one, which keeps the loop
    // shorter while still cutting through each region.
    for (size_t n = 0; n < block_end; n += pe64 ? 5 : 1) {
      qeltest::WriteFileBytes(dir_.file("cut.exe"), pe.substr(0, n));
      cFileVersion v = cFileVersion::FileCreate(name);
      // A cut may yield no version or a partial one. It must never yield the full text, which only
      // the complete block holds.
      EXPECT_NE(v.GetAsString(), u"5.1.0.200") << n;
    }
    // The bytes that the reader interprets: the PE offset, the file and
    // optional headers up to the data directories, the section table, the
    // resource tree and the version block.
    const size_t optional_size = pe64 ? 240 : 224;
    // This is where the section table ends. The 64-bit optional header is 16 bytes longer (240
    // against 224), so the end moves with it.
    const size_t section_end = 0x84 + 20 + optional_size + 40;
    // The skipped ranges are the bytes the reader does not interpret, leaving the PE offset, the
    // headers up to the data directories, the section table, the resource tree and the version
    // block.
    for (size_t at = 0x3C; at < block_end; ++at) {
      if ((at >= 0x40 && at < 0x80) || (at >= 0x84 + 24 && at < 0x84 + 20 + (pe64 ? 108 : 92)) ||
          (at >= section_end && at < 0x200))
        continue;
      std::string damaged = pe;
      damaged[at] = static_cast<char>(0xFF);
      qeltest::WriteFileBytes(dir_.file("cut.exe"), damaged);
      cFileVersion v = cFileVersion::FileCreate(name);
      std::string text = UnicodeToUtf8(v.GetAsString());
      // Up to the offset in the third clause, damage must give either the full version or none.
      // From that offset on, any text is accepted, so there the loop only checks that reading does
      // not crash.
      EXPECT_TRUE(text == "5.1.0.200" || text == "0.0.0.0" || at >= 0x200 + 0x58 + 48) << at << " " << text;
    }
  }
}

// The fixture path and the product version text come from build macros. The test program itself
// must carry the product version.
TEST_F(FileVersionTest, ReadsTheVersionRecordOfOurOwnElfFiles) {
  cFileVersion library = cFileVersion::FileCreate(Utf8ToUnicode(QEL_FILEVERSION_FIXTURE));
  EXPECT_TRUE(library.HasVersion());
  EXPECT_EQ(library.GetAsString(), u"5.1.0.200");

  cFileVersion program = cFileVersion::FileCreate(Utf8ToUnicode(platform::ProgramFilePath()));
  EXPECT_TRUE(program.HasVersion());
  // The expected text is parsed through createWithStringVersion, so a short product text such as
  // "5.1" is compared in its padded four-part form.
  cFileVersion expected = cFileVersion::createWithStringVersion(Utf8ToUnicode(QEL_PRODUCT_VERSION_TEXT));
  EXPECT_EQ(program.GetAsString(), expected.GetAsString());

  // An ELF file without the record (the C library) has no version.
  cFileVersion libc = cFileVersion::FileCreate(Utf8ToUnicode(platform::ModuleFilePath(reinterpret_cast<void*>(&::free))));
  EXPECT_FALSE(libc.HasVersion());
  // The static compare works on file names: a file with a version against a nonexistent one gives
  // 1.
  EXPECT_EQ(cFileVersion::compare(Utf8ToUnicode(QEL_FILEVERSION_FIXTURE), Utf8ToUnicode(dir_.file("none"))), 1);
}

// Missing parts become 0 and parts beyond the fourth are dropped. Non-numeric parts read as 0, a
// leading space is skipped, and "$A" reads as 10. Every accepted text, the empty one included,
// sets HasVersion.
TEST(FileVersionText, DottedTextAndItsForms) {
  struct Case {
    const char16_t* text;
    const char16_t* as_string;
  };
  const Case cases[] = {
      {u"5.2", u"5.2.0.0"},       {u"", u"0.0.0.0"},           {u"1.2.3.4.5", u"1.2.3.4"},
      {u"a.b.3", u"0.0.3.0"},     {u" 7.$A", u"7.10.0.0"},     {u"65535.0.0.65535", u"65535.0.0.65535"},
      {u"1..3", u"1.0.3.0"},
  };
  for (const Case& c : cases) {
    cFileVersion v;
    v.SetAsString(c.text);
    EXPECT_TRUE(v.HasVersion()) << UnicodeToUtf8(c.text);
    EXPECT_EQ(v.GetAsString(), c.as_string) << UnicodeToUtf8(c.text);
  }
  cFileVersion v(1, 2, 3, 4);
  EXPECT_THROW(v.SetAsString(u"65536"), ERangeError);
  EXPECT_THROW(v.SetAsString(u"1.-1"), ERangeError);
  EXPECT_EQ(v.GetAsString(), u"1.2.3.4") << "a refused text changes nothing";
  // getAsStringExt keeps that many parts: counts above four are capped, and zero or a negative
  // count gives the empty string.
  EXPECT_EQ(v.getAsStringExt(2), u"1.2");
  EXPECT_EQ(v.getAsStringExt(9), u"1.2.3.4");
  EXPECT_EQ(v.getAsStringExt(0), u"");
  EXPECT_EQ(v.getAsStringExt(-1), u"");
  EXPECT_EQ(v.GetAsShortStr(), u"1.4");
  EXPECT_EQ(v.GetVersVal(2), 3);
  EXPECT_THROW(v.GetVersVal(4), ERangeError);
  // GetAsLong is first part * 65536 + fourth part, and the middle parts are ignored. Both versions
  // give 5 * 65536 + 200 = 327880.
  EXPECT_EQ(cFileVersion(5, 1, 0, 200).GetAsLong(), 5 * 65536 + 200);
  EXPECT_EQ(cFileVersion(5, 9, 9, 200).GetAsLong(), 5 * 65536 + 200);
  v.Clear();
  EXPECT_FALSE(v.HasVersion());
  EXPECT_EQ(v.GetAsString(), u"0.0.0.0");
}

TEST(FileVersionText, ComparesPartByPart) {
  cFileVersion a(1, 2, 3, 4);
  struct Case {
    cFileVersion other;
    int expected;
  };
  const Case cases[] = {
      {cFileVersion(1, 2, 3, 4), 0},  {cFileVersion(1, 2, 3, 5), -1}, {cFileVersion(1, 2, 3, 3), 1},
      {cFileVersion(0, 9, 9, 9), 1},  {cFileVersion(1, 3, 0, 0), -1}, {cFileVersion(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(a.compare(&c.other), c.expected) << UnicodeToUtf8(c.other.GetAsString());
  cFileVersion zero = cFileVersion::createWithStringVersion(u"0");
  EXPECT_EQ(cFileVersion().compare(&zero), 0) << "no version compares as 0.0.0.0";
  // CompareExt compares against four numbers directly: 4 against 10 in the last part gives -1.
  EXPECT_EQ(a.CompareExt(1, 2, 3, 10), -1);

  cList sorted(true);
  sorted.Add(new cFileVersion(2, 0, 0, 0));
  sorted.Add(new cFileVersion(1, 10, 0, 0));
  sorted.Add(new cFileVersion(1, 9, 0, 1));
  EXPECT_EQ(sorted.ItemAs<cFileVersion>(0)->GetAsString(), u"1.9.0.1");
  EXPECT_EQ(sorted.ItemAs<cFileVersion>(2)->GetAsString(), u"2.0.0.0");
}

}  // namespace

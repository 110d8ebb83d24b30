// cFileVersion: dotted text, comparisons, and versions read from Windows PE
// files (built here byte by byte), from our own ELF files, and "no version"
// for everything else, damaged PE files included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/base/Exception.h"
#include "core/lists/cList.h"
#include "core/system/cFileVersion.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "tests/testsupport/temp_dir.h"

namespace {

// ---- A minimal PE file with a version resource --------------------------------

struct PeOptions {
  bool pe64 = false;
  bool with_resource = true;
  bool good_signature = true;
  uint16_t version[4] = {5, 1, 0, 200};
};

void Put16(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// DOS header, "PE\0\0" at 0x80, one section ".rsrc" at RVA 0x1000 (file
// offset 0x200) holding the three-level resource tree and VS_VERSIONINFO.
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
  directory(0x00, 16, kSubdir | 0x18);     // RT_VERSION
  directory(0x18, 1, kSubdir | 0x30);      // name 1
  directory(0x30, 0x407, 0x48);            // language German -> data entry
  const uint32_t block_at = 0x58, block_size = 92;
  Put32(r, 0x48, 0x1000 + block_at);
  Put32(r, 0x4C, block_size);
  Put16(r, block_at, block_size);  // wLength
  Put16(r, block_at + 2, 52);      // wValueLength
  Put16(r, block_at + 4, 0);       // wType
  const std::u16string key = u"VS_VERSION_INFO";
  for (size_t i = 0; i < key.size(); ++i) Put16(r, block_at + 6 + 2 * i, key[i]);
  Put16(r, block_at + 6 + 2 * key.size(), 0);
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

class FileVersionTest : public ::testing::Test {
 protected:
  String Fixture(const std::string& name, const std::string& bytes) {
    qeltest::WriteFileBytes(dir_.file(name), bytes);
    return Utf8ToUnicode(dir_.file(name));
  }
  qeltest::TempDir dir_;
};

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
    for (size_t n = 0; n < block_end; n += pe64 ? 5 : 1) {
      qeltest::WriteFileBytes(dir_.file("cut.exe"), pe.substr(0, n));
      cFileVersion v = cFileVersion::FileCreate(name);
      EXPECT_NE(v.GetAsString(), u"5.1.0.200") << n;
    }
    // The bytes that the reader interprets: the PE offset, the file and
    // optional headers up to the data directories, the section table, the
    // resource tree and the version block.
    const size_t optional_size = pe64 ? 240 : 224;
    const size_t section_end = 0x84 + 20 + optional_size + 40;
    for (size_t at = 0x3C; at < block_end; ++at) {
      if ((at >= 0x40 && at < 0x80) || (at >= 0x84 + 24 && at < 0x84 + 20 + (pe64 ? 108 : 92)) ||
          (at >= section_end && at < 0x200))
        continue;
      std::string damaged = pe;
      damaged[at] = static_cast<char>(0xFF);
      qeltest::WriteFileBytes(dir_.file("cut.exe"), damaged);
      cFileVersion v = cFileVersion::FileCreate(name);
      std::string text = UnicodeToUtf8(v.GetAsString());
      EXPECT_TRUE(text == "5.1.0.200" || text == "0.0.0.0" || at >= 0x200 + 0x58 + 48) << at << " " << text;
    }
  }
}

TEST_F(FileVersionTest, ReadsTheVersionRecordOfOurOwnElfFiles) {
  cFileVersion library = cFileVersion::FileCreate(Utf8ToUnicode(QEL_FILEVERSION_FIXTURE));
  EXPECT_TRUE(library.HasVersion());
  EXPECT_EQ(library.GetAsString(), u"5.1.0.200");

  cFileVersion program = cFileVersion::FileCreate(Utf8ToUnicode(platform::ProgramFilePath()));
  EXPECT_TRUE(program.HasVersion());
  cFileVersion expected = cFileVersion::createWithStringVersion(Utf8ToUnicode(QEL_PRODUCT_VERSION_TEXT));
  EXPECT_EQ(program.GetAsString(), expected.GetAsString());

  // An ELF file without the record (the C library) has no version.
  cFileVersion libc = cFileVersion::FileCreate(Utf8ToUnicode(platform::ModuleFilePath(reinterpret_cast<void*>(&::free))));
  EXPECT_FALSE(libc.HasVersion());
  EXPECT_EQ(cFileVersion::compare(Utf8ToUnicode(QEL_FILEVERSION_FIXTURE), Utf8ToUnicode(dir_.file("none"))), 1);
}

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
  EXPECT_EQ(v.getAsStringExt(2), u"1.2");
  EXPECT_EQ(v.getAsStringExt(9), u"1.2.3.4");
  EXPECT_EQ(v.getAsStringExt(0), u"");
  EXPECT_EQ(v.getAsStringExt(-1), u"");
  EXPECT_EQ(v.GetAsShortStr(), u"1.4");
  EXPECT_EQ(v.GetVersVal(2), 3);
  EXPECT_THROW(v.GetVersVal(4), ERangeError);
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
  EXPECT_EQ(a.CompareExt(1, 2, 3, 10), -1);

  cList sorted(true);
  sorted.Add(new cFileVersion(2, 0, 0, 0));
  sorted.Add(new cFileVersion(1, 10, 0, 0));
  sorted.Add(new cFileVersion(1, 9, 0, 1));
  EXPECT_EQ(sorted.ItemAs<cFileVersion>(0)->GetAsString(), u"1.9.0.1");
  EXPECT_EQ(sorted.ItemAs<cFileVersion>(2)->GetAsString(), u"2.0.0.0");
}

}  // namespace

// The tagged block stream: value layout, blocks and their versions, and the
// exact error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/text/codec.h"
#include "menu/checks/cStreamIO.h"
#include "tests/menu/checks/support/check_files.h"
#include "tests/menu/model/support/menu_loader.h"
#include "tests/testsupport/temp_dir.h"

using menutest::BytesOf;
using menutest::Hex;
using menutest::Int;
using menutest::Reader;
using menutest::Text;

namespace {

const std::string kHeaderV2 = std::string("\x09\0\0\0\x02\0\0\0", 8);

// The message of the error the call raises ("" when it raises none).
template <typename F>
std::u16string ErrorOf(F&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"";
}

}  // namespace

TEST(StreamIO, HeaderAndValueLayout) {
  auto w = cStreamIO::ForWriting(2);
  EXPECT_EQ(BytesOf(*w), kHeaderV2);
  EXPECT_EQ(w->FileVersion(), 2);
  EXPECT_EQ(w->IOTypIdx(), -1);
  w->openForWrite(20, 3);
  w->writeInt(-2);
  w->writeInt64(0x0102030405060708LL);
  w->writeBool(true);
  w->writeBool(false);
  w->writeByte(0xA5);
  w->writeDouble(1.5);
  w->writeStr(u"a\u00FC\U0001F600");
  w->writeStr(u"");
  w->writeData("xyz", 3);
  w->Close();
  const std::string expected = kHeaderV2 + Int(20) + Int(3) + Int(-2) +
                               std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) + std::string("\x01\x00", 2) +
                               "\xA5" + std::string("\0\0\0\0\0\0\xF8\x3F", 8) +
                               Int(4) + std::string("a\0\xFC\0\x3D\xD8\x00\xDE", 8) + Int(0) + "xyz";
  EXPECT_EQ(Hex(BytesOf(*w)), Hex(expected));

  auto r = Reader(BytesOf(*w));
  EXPECT_EQ(r->FileVersion(), 2);
  r->openForRead(20);
  EXPECT_EQ(r->GetclassVersion(), 3);
  EXPECT_EQ(r->readInt(), -2);
  EXPECT_EQ(r->readInt64(), 0x0102030405060708LL);
  EXPECT_TRUE(r->readBool());
  EXPECT_FALSE(r->readBool());
  EXPECT_EQ(r->readByte(), 0xA5);
  EXPECT_EQ(r->readDouble(), 1.5);
  EXPECT_EQ(r->readStr(), u"a\u00FC\U0001F600");
  EXPECT_EQ(r->readStr(), u"");
  char data[3];
  r->readData(data, 3);
  EXPECT_EQ(std::string(data, 3), "xyz");
  EXPECT_EQ(r->bytesLeft(), 0);
  r->Close();
}

TEST(StreamIO, AnyNonZeroFlagByteIsTrue) {
  auto r = Reader(kHeaderV2 + Int(1) + Int(1) + std::string("\x00\x01\x02\xFF", 4));
  r->openForRead(1);
  EXPECT_FALSE(r->readBool());
  EXPECT_TRUE(r->readBool());
  EXPECT_TRUE(r->readBool());
  EXPECT_TRUE(r->readBool());
}

TEST(StreamIO, TextCountsZeroAndNegativeTakeFourBytes) {
  auto r = Reader(kHeaderV2 + Int(1) + Int(1) + Int(0) + Int(-5) + Int(42) + Int(INT32_MIN) + Int(7));
  r->openForRead(1);
  EXPECT_EQ(r->readStr(), u"");
  EXPECT_EQ(r->readStr(), u"");
  EXPECT_EQ(r->readInt(), 42);
  EXPECT_EQ(r->readStr(), u"");
  EXPECT_EQ(r->readInt(), 7);
}

TEST(StreamIO, NestedBlocksKeepTheirVersions) {
  auto w = cStreamIO::ForWriting(1);
  w->openForWrite(7, 1);
  w->openForWrite(4, 3);
  w->Close();
  w->openForWrite(4, 1);
  w->Close();
  w->Close();
  auto r = Reader(BytesOf(*w));
  EXPECT_EQ(r->FileVersion(), 1);
  r->openForRead(7);
  r->openForRead(4);
  EXPECT_EQ(r->IOTypIdx(), 1);
  EXPECT_EQ(r->GetclassVersion(), 3);
  r->Close();
  r->openForRead(4);
  EXPECT_EQ(r->GetclassVersion(), 1);
  r->Close();
  EXPECT_EQ(r->GetclassVersion(), 1);
  r->Close();
  EXPECT_EQ(r->IOTypIdx(), -1);
}

TEST(StreamIO, VersionDependedReads) {
  // A block of version 2 holds 11, 22, then 4 bytes of data.
  auto r = Reader(kHeaderV2 + Int(5) + Int(2) + Int(11) + Int(22) + "DATA");
  r->openForRead(5);
  EXPECT_EQ(r->readDependedInt(3, 77), 77);  // below the version: nothing read
  EXPECT_EQ(r->readDependedInt(2, 77), 11);  // at the version: read
  EXPECT_EQ(r->readDependedInt(1, 77), 22);
  char data[4] = {0, 0, 0, 0};
  EXPECT_FALSE(r->readDependedData(3, data, 4));
  EXPECT_EQ(r->bytesLeft(), 4);
  EXPECT_TRUE(r->readDependedData(2, data, 4));
  EXPECT_EQ(std::string(data, 4), "DATA");
}

TEST(StreamIO, ExactErrorTexts) {
  // A block id other than the expected one.
  auto r = Reader(kHeaderV2 + Int(7) + Int(1));
  EXPECT_EQ(ErrorOf([&] { r->openForRead(8); }), u"cStreamIO.checkInt: invalid number. Expected: 8 readed: 7");
  // A header that is no header: the constructor raises.
  EXPECT_EQ(ErrorOf([&] { Reader(Int(7) + Int(2)); }), u"cStreamIO.checkInt: invalid number. Expected: 9 readed: 7");

  const std::u16string typ = u"cStreamIO.checkTyp: Wrong IOTyp or idx out of range";
  auto reader = Reader(kHeaderV2 + Int(1) + Int(1) + Int(5));
  EXPECT_EQ(ErrorOf([&] { reader->readInt(); }), typ);  // no block open
  EXPECT_EQ(ErrorOf([&] { reader->GetclassVersion(); }), typ);
  reader->openForRead(1);
  EXPECT_EQ(ErrorOf([&] { reader->writeInt(1); }), typ);  // write in a read block
  EXPECT_EQ(ErrorOf([&] { reader->writeStr(u""); }), typ);
  reader->Close();
  EXPECT_EQ(ErrorOf([&] { reader->Close(); }), u"cStreamIO.close: IOTypIdx < 0");

  auto w = cStreamIO::ForWriting(2);
  EXPECT_EQ(ErrorOf([&] { w->writeInt(1); }), typ);  // no block open
  w->openForWrite(3, 1);
  EXPECT_EQ(ErrorOf([&] { w->readInt(); }), typ);  // read in a write block
  EXPECT_EQ(ErrorOf([&] { w->readStr(); }), typ);
  w->Close();
  EXPECT_EQ(ErrorOf([&] { w->Close(); }), u"cStreamIO.close: IOTypIdx < 0");
}

TEST(StreamIO, TwentyOneDepthsAndNoMore) {
  auto w = cStreamIO::ForWriting(2);
  for (int32_t depth = 0; depth < cStreamIO::kMaxDepth; ++depth) w->openForWrite(depth, 1);
  EXPECT_EQ(w->IOTypIdx(), 20);
  const size_t size = w->Bytes().size();
  EXPECT_THROW(w->openForWrite(99, 1), ERangeError);
  EXPECT_EQ(w->Bytes().size(), size);  // nothing written
  EXPECT_EQ(w->IOTypIdx(), 20);
  w->writeInt(5);  // the 21st block is still the innermost one
  for (int32_t depth = 0; depth < cStreamIO::kMaxDepth; ++depth) w->Close();

  auto r = Reader(BytesOf(*w));
  for (int32_t depth = 0; depth < cStreamIO::kMaxDepth; ++depth) r->openForRead(depth);
  EXPECT_EQ(r->readInt(), 5);
  EXPECT_THROW(r->openForRead(99), ERangeError);
  EXPECT_EQ(r->IOTypIdx(), 20);
}

TEST(StreamIO, ReadingBeyondTheEndAndHugeCounts) {
  {
    auto r = Reader(kHeaderV2 + Int(1) + Int(1) + std::string("\x01\x02", 2));
    r->openForRead(1);
    EXPECT_THROW(r->readInt(), EReadError);
    EXPECT_EQ(r->bytesLeft(), 2);  // nothing taken by the failed read
    EXPECT_EQ(r->readByte(), 1);
  }
  {
    // A text count of 2^31-1 fails at once, before anything is allocated.
    auto r = Reader(kHeaderV2 + Int(1) + Int(1) + Int(INT32_MAX) + "ab");
    r->openForRead(1);
    EXPECT_THROW(r->readStr(), EReadError);
  }
  {
    // A count one code unit longer than the bytes left.
    auto r = Reader(kHeaderV2 + Int(1) + Int(1) + Int(2) + "abc");
    r->openForRead(1);
    EXPECT_THROW(r->readStr(), EReadError);
  }
  {
    auto r = Reader(kHeaderV2 + Int(1) + Int(1) + std::string(10, 'x'));
    r->openForRead(1);
    EXPECT_NO_THROW(r->checkCount(10, 1));
    EXPECT_NO_THROW(r->checkCount(5, 2));
    EXPECT_NO_THROW(r->checkCount(-3, 100));
    EXPECT_THROW(r->checkCount(11, 1), EReadError);
    EXPECT_THROW(r->checkCount(INT32_MAX, 17), EReadError);
    char data[11];
    EXPECT_THROW(r->readData(data, 11), EReadError);
    EXPECT_THROW(r->readData(data, -1), EReadError);
  }
  // A file shorter than its header.
  EXPECT_THROW(Reader(std::string("\x09\0\0\0", 4)), EReadError);
  EXPECT_THROW(Reader(""), EReadError);
}

TEST(StreamIO, SavedFileReadsBackByName) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  menutest::ScopedMenuLoader loader(dir.file("prog"), dir.file("server"));
  auto w = cStreamIO::ForWriting(2);
  w->openForWrite(4, 1);
  w->writeStr(u"Gr\u00FC\u00DFe");
  w->Close();
  const std::string name = dir.file("streamio_saved.bin");
  w->SaveToFile(Utf8ToUnicode(name));
  cStreamIO r(Utf8ToUnicode(name));
  EXPECT_EQ(r.FileVersion(), 2);
  r.openForRead(4);
  EXPECT_EQ(r.readStr(), u"Gr\u00FC\u00DFe");
  std::remove(name.c_str());
  EXPECT_THROW(cStreamIO(Utf8ToUnicode(name)), std::exception);  // the fetch fails
}

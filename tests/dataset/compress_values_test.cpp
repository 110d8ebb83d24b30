// CompDtaClass: the presence-mask packing of typed values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "dataset/compress/CompDtaClass.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RecordCompressValues, PacksPresentValuesBehindTheMask) {
  uint8_t buffer[64] = {};
  CompDtaClass packer;
  packer.StartComp(buffer, sizeof buffer);
  packer.SetLong(7, 0x1, 0);
  packer.SetLong(0, 0x2, 0);        // default: left out
  packer.SetWord(0, 0x4, 0);        // default: left out
  packer.SetLong(1500, 0x20, 1000);
  packer.SetLong(1000, 0x40, 1000);  // default: left out
  packer.SetAnsiStr("AB ", 0x4000);
  packer.SetAnsiStr("   ", 0x8000);  // blanks only: left out
  int32_t length = 0;
  packer.EndComp(length);
  EXPECT_EQ(Bytes(buffer, buffer + length),
            (Bytes{0x21, 0x40, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0xDC, 0x05, 0x00, 0x00, 0x02, 0x41, 0x42}));

  CompDtaClass reader;
  reader.StartDeComp(buffer, length);
  EXPECT_EQ(reader.UsedDta(), 0x4021u);
  EXPECT_EQ(reader.GetLong(0, 0x1), 7);
  EXPECT_EQ(reader.GetLong(0, 0x2), 0);
  EXPECT_EQ(reader.GetWord(0, 0x4), 0);
  EXPECT_DOUBLE_EQ(reader.GetDouble(1.0, true, 1000, 0x20), 1.5);
  EXPECT_DOUBLE_EQ(reader.GetDouble(1.0, true, 1000, 0x40), 1.0);
  EXPECT_EQ(reader.GetAnsiStr(0x4000), "AB");
  EXPECT_EQ(reader.GetAnsiStr(0x8000), "");
  EXPECT_EQ(reader.BufPos(), length);
}

TEST(RecordCompressValues, WordsNegativeLongsAndRawBytes) {
  uint8_t buffer[32] = {};
  CompDtaClass packer;
  packer.StartComp(buffer, sizeof buffer);
  packer.SetWord(0xBEEF, 0x1, 0);
  packer.SetLong(-200, 0x2, 0);
  packer.SetLong(0, 0x4, -1);
  packer.SetDta("xyz", 0x8, 3);
  int32_t length = 0;
  packer.EndComp(length);
  EXPECT_EQ(length, 4 + 2 + 4 + 4 + 3);

  CompDtaClass reader;
  reader.StartDeComp(buffer, length);
  EXPECT_EQ(reader.GetWord(0, 0x1), 0xBEEF);
  EXPECT_DOUBLE_EQ(reader.GetDouble(0, true, 100, 0x2), -2.0);
  EXPECT_EQ(reader.GetLong(-1, 0x4), 0);
  EXPECT_EQ(reader.GetLong(-1, 0x10), -1);
}

TEST(RecordCompressValues, SixteenBitDoubles) {
  uint8_t buffer[8] = {};
  CompDtaClass packer;
  packer.StartComp(buffer, sizeof buffer);
  packer.SetWord(65535, 0x1, 0);
  int32_t length = 0;
  packer.EndComp(length);
  CompDtaClass reader;
  reader.StartDeComp(buffer, length);
  EXPECT_DOUBLE_EQ(reader.GetDouble(0, false, 10, 0x1), 6553.5);
}

TEST(RecordCompressValues, RangeErrors) {
  uint8_t buffer[8] = {};
  CompDtaClass packer;
  packer.StartComp(buffer, sizeof buffer);
  EXPECT_THROW(packer.SetAnsiStr(std::string(256, 'x'), 0x1), ERangeError);
  packer.SetLong(1, 0x1, 0);
  EXPECT_THROW(packer.SetWord(1, 0x2, 0), ERangeError);  // the buffer is full
  EXPECT_THROW(packer.StartComp(buffer, 3), ERangeError);

  // Damaged packed data: a mask promising more than the bytes hold.
  const uint8_t damaged[] = {0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
  CompDtaClass reader;
  reader.StartDeComp(damaged, sizeof damaged);
  EXPECT_EQ(reader.GetLong(0, 0x1), 1);
  EXPECT_THROW(reader.GetLong(0, 0x2), ERangeError);
  const uint8_t longText[] = {0x01, 0x00, 0x00, 0x00, 0x09, 'a', 'b'};
  reader.StartDeComp(longText, sizeof longText);
  EXPECT_THROW(reader.GetAnsiStr(0x1), ERangeError);
  EXPECT_THROW(reader.StartDeComp(longText, 3), ERangeError);
}

}  // namespace

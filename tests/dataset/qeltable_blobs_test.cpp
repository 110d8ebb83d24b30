// Blobs: streams stored in part records of real engine files
// (writeBlobStream, readBlobStream) and the blob stream of a memo or binary
// field within one record (TQELBlobStream).
#include <gtest/gtest.h>

#include <random>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/table/TQELBlobStream.h"
#include "tests/dataset/support/key_table_fixture.h"

namespace {

using namespace qeltest;

std::string Bytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A memory stream holding the bytes, at the given position.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes, int64_t position = 0) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream->SetPosition(position);
  return stream;
}

std::string Contents(TMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

class QELBlobs : public KeyTableTest {
 protected:
  TQELTable& Blobs(const char16_t* name = u"C:\\DATEN\\BLOBBIN") {
    TQELTable& t = Table(1, name);
    t.Open();
    return t;
  }
  void Write(TQELTable& t, int32_t owner, const std::string& bytes, bool pack = false, int32_t version = 7) {
    auto stream = StreamOf(bytes);
    t.writeBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", pack, *stream, version);
  }
  std::string Read(TQELTable& t, int32_t owner, bool expand = false, int32_t* version = nullptr) {
    TMemoryStream stream;
    int32_t v = -1;
    t.readBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", expand, stream, v);
    if (version != nullptr) *version = v;
    return Contents(stream);
  }
  // The running numbers of an owner's parts, as stored.
  std::vector<int32_t> Parts(TQELTable& t, int32_t owner) {
    std::vector<int32_t> numbers;
    t.CancelRange();
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName(u"OWNER")->AsInteger() == owner) numbers.push_back(t.FieldByName(u"LAUFNR")->AsInteger());
    return numbers;
  }
};

TEST_F(QELBlobs, PartsRoundTripAndShrinkAndVanish) {
  TQELTable& t = Blobs();
  const std::string five = Bytes(450, 1);  // 100-byte parts: 0..4
  Write(t, 1, five);
  Write(t, 2, Bytes(30, 9));
  EXPECT_EQ(Parts(t, 1), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  int32_t version = 0;
  EXPECT_EQ(Read(t, 1, false, &version), five);
  EXPECT_EQ(version, 7);

  // Exactly two part sizes over five parts: 0 and 1 rewritten, 2..4 gone.
  const std::string two = Bytes(200, 2);
  Write(t, 1, two, false, 8);
  EXPECT_EQ(Parts(t, 1), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Read(t, 1, false, &version), two);
  EXPECT_EQ(version, 8);

  // Longer again: parts appended.
  const std::string three = Bytes(250, 3);
  Write(t, 1, three);
  EXPECT_EQ(Parts(t, 1), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Read(t, 1), three);

  // A 0-byte stream deletes all three; the other owner stays.
  Write(t, 1, "");
  EXPECT_TRUE(Parts(t, 1).empty());
  EXPECT_EQ(Read(t, 1), "");
  EXPECT_EQ(Read(t, 2).size(), 30u);
}

TEST_F(QELBlobs, BinaryPartsEndingInBlanksAndAStreamNotAtItsStart) {
  TQELTable& t = Blobs();
  const std::string blanks = Bytes(150, 4) + std::string(50, ' ');  // the second part all blanks
  Write(t, 3, blanks);
  EXPECT_EQ(Read(t, 3), blanks);
  const std::string tail = std::string("abc") + std::string(97, ' ');
  auto stream = StreamOf(tail, 60);
  t.writeBlobStream({4}, u"DATA", u"USED", u"LAUFNR", u"VERS", false, *stream, 1);
  EXPECT_EQ(Read(t, 4), tail);  // stored whole from its start
}

TEST_F(QELBlobs, PackedRoundTripAndAPackedBlobThatDoesNotUnpack) {
  TQELTable& t = Blobs();
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>("Blob-Daten "[i % 11]);
  data.replace(5000, 3000, Bytes(3000, 5));
  Write(t, 5, data, true);
  EXPECT_LT(Parts(t, 5).size(), 1000u);  // packed: fewer parts than 100,000 / 100
  EXPECT_EQ(Read(t, 5, true), data);

  Write(t, 6, Bytes(300, 6), false);  // not packed: does not unpack
  try {
    Read(t, 6, true);
    FAIL();
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -1014);
  }
}

TEST_F(QELBlobs, RunningNumbersOutOfSequenceRaise1033) {
  std::vector<uint8_t> part0(126, ' ');
  std::vector<uint8_t> part2(126, ' ');
  auto put = [](std::vector<uint8_t>& r, size_t pos, const std::string& s) { std::copy(s.begin(), s.end(), r.begin() + pos); };
  put(part0, 4, "000009");
  put(part0, 10, "0000");
  put(part0, 14, "000003");
  put(part0, 20, "000001");
  part2 = part0;
  put(part2, 10, "0002");
  WriteRows({part0, part2}, u"C:\\DATEN\\BLOBBIN.DAT");
  TQELTable& t = Blobs();
  for (bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "write" : "read");
    try {
      if (writing) Write(t, 9, Bytes(250, 7));
      else Read(t, 9);
      FAIL();
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -1033);
      EXPECT_NE(e.Message().find(u"Falsche LaufNr-Sequenz bei Blobfeld"), String::npos);
    }
  }
}

TEST_F(QELBlobs, TextMemoPartsGiveCountedBlanksBackAsZeroBytes) {
  TQELTable& t = Blobs(u"C:\\DATEN\\BLOBTXT");
  Write(t, 1, "Zeile eins\r\nZeile zwei");
  EXPECT_EQ(Read(t, 1), "Zeile eins\r\nZeile zwei");
  // The used length counts three trailing blanks; the text field drops them.
  Write(t, 2, "Text   ");
  EXPECT_EQ(Read(t, 2), std::string("Text\0\0\0", 7));
}

TEST_F(QELBlobs, PartsOfAVariableLengthFileStoreBlobPositionPlusBytesUsed) {
  TQELTable& t = Blobs(u"C:\\DATEN\\BLOBVAR");
  const std::string data = Bytes(130, 8);
  Write(t, 1, data);
  EXPECT_EQ(Read(t, 1), data);
  const int32_t task = QELDefaultDatabase()->hVornixs();
  const int32_t handle = vorx::IdxOpenStr(task, u"C:\\DATEN\\BLOBVAR.DAT");
  for (auto [laufNr, used] : {std::pair<const char*, int>{"0000", 100}, {"0001", 30}}) {
    std::vector<uint8_t> record(512, 0);
    std::copy_n("000001", 6, record.begin() + 4);
    std::copy_n(laufNr, 4, record.begin() + 10);
    ASSERT_EQ(vorx::IdxRead(task, handle, record.data()), 0);
    EXPECT_EQ(record[0] | record[1] << 8, 26 + used);
  }
  vorx::IdxClose(task, handle);
}

TEST_F(QELBlobs, BlobStreamOfAFieldInTheRecord) {
  TQELTable& t = Blobs();
  Write(t, 1, Bytes(40, 1));
  t.CancelRange();
  t.First();
  TField* data = t.FieldByName(u"DATA");
  {
    TQELBlobStream stream(data, bmRead);
    EXPECT_EQ(stream.Size(), 100);  // a binary field raw
    std::string first(10, '\0');
    EXPECT_EQ(stream.Read(first.data(), 10), 10);
    EXPECT_EQ(first, Bytes(40, 1).substr(0, 10));
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 95);
    EXPECT_EQ(stream.Read(first.data(), 10), 5);
    // Writing outside edit and insert.
    try {
      TQELBlobStream writer(data, bmWrite);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"Datenmenge weder im Editier- noch im Einfügemodus");
    }
  }
  int32_t changes = 0;
  data->OnChange = [&](TField&) { ++changes; };
  t.Edit();
  {
    TQELBlobStream writer(data, bmWrite);
    EXPECT_EQ(writer.Write("  end  ", 7), 7);
    try {
      writer.Seek(98, TSeekOrigin::soBeginning);
      writer.Write("xyz", 3);
      FAIL();
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -1008);
    }
  }
  EXPECT_EQ(changes, 1);
  t.Post();
  TQELBlobStream again(data, bmRead);
  std::string stored(100, '\0');
  EXPECT_EQ(again.Read(stored.data(), 100), 100);
  EXPECT_EQ(stored, std::string("  end  ") + std::string(93, '\0'));

  data->SetReadOnly(true);
  t.Edit();
  try {
    TQELBlobStream writer(data, bmWrite);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Feld 'DATA' kann nicht verändert werden");
  }
  t.Cancel();
}

}  // namespace

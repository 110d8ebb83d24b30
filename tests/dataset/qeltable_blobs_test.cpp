// Blobs: streams stored in part records of real engine files
// (writeBlobStream, readBlobStream), also shared with writers in other
// processes, and the blob stream of a memo or binary field within one record
// (TQELBlobStream).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>

#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/table/TQELBlobStream.h"
#include "tests/dataset/support/key_table_fixture.h"
#include "tests/testsupport/peer_process.h"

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

// A stream another process has half written is never read as a whole one:
// part records of two writes, or a write under way, are refused (-1033,
// after a few readings), and the next write replaces them.
TEST_F(QELBlobs, AHalfWrittenStreamIsRefusedAndReplacedByTheNextWrite) {
  const std::string v1 = BlobVersionBytes(1), v2 = BlobVersionBytes(2);  // 400 and 550 bytes
  auto part = [](int32_t owner, int32_t nr, int32_t version, const std::string& bytes) {
    const std::string piece = bytes.substr(static_cast<size_t>(nr) * 100, 100);
    return BlobBinPart(owner, nr, static_cast<int32_t>(piece.size()), version, piece);
  };
  WriteRows({// owner 1: parts 0 and 1 of version 2, parts 2 and 3 of version 1
             part(1, 0, 2, v2), part(1, 1, 2, v2), part(1, 2, 1, v1), part(1, 3, 1, v1),
             // owner 2: part 0 marked as being written (used length 0), parts
             // 1..5 of version 2 all there
             BlobBinPart(2, 0, 0, 2, ""), part(2, 1, 2, v2), part(2, 2, 2, v2), part(2, 3, 2, v2),
             part(2, 4, 2, v2), part(2, 5, 2, v2),
             // owner 3: version 1 whole
             part(3, 0, 1, v1), part(3, 1, 1, v1), part(3, 2, 1, v1), part(3, 3, 1, v1)},
            u"C:\\DATEN\\BLOBBIN.DAT");
  TQELTable& t = Blobs();
  for (int32_t owner : {1, 2}) {
    SCOPED_TRACE(owner);
    TMemoryStream target;
    target.WriteBuffer("keep", 4);
    int32_t version = -1;
    try {
      t.readBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", false, target, version);
      FAIL() << "read as whole";
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), -1033);
    }
    EXPECT_EQ(Contents(target), "keep");
    EXPECT_EQ(version, -1);
    // The next write replaces it.
    Write(t, owner, BlobVersionBytes(3), false, 3);
    EXPECT_EQ(Read(t, owner, false, &version), BlobVersionBytes(3));
    EXPECT_EQ(version, 3);
  }
  int32_t version = 0;
  EXPECT_EQ(Read(t, 3, false, &version), v1);
  EXPECT_EQ(version, 1);
}

// A write refused part-way leaves the table and every stored stream as they
// were: no half-made part stays in edit or insert state for the next call
// on the same table object to post (SetRange posts a pending edit), and the
// table keeps the range and the record it had.
TEST_F(QELBlobs, ARefusedWriteLeavesTheTableAndTheStoredStreamsAsTheyWere) {
  // The owners of case i: 10i + 1 a stream of five parts, + 2 one of three
  // (the table is ranged on it), + 3 written after the refusal, + 5 none,
  // + 9 parts 0 and 2 (out of sequence).
  struct Case {
    const char* what;
    int32_t owner;  // 1, 5 or 9
    size_t bytes;
    int32_t version;
    const char* error;  // in the message
  } const cases[] = {
      {"a version the field cannot hold", 1, 450, 1000000, "Feld 'VERS'"},
      {"a negative version", 1, 450, -1, "Feld 'VERS'"},
      {"a version too large for a stream of one part", 1, 60, 1000000, "Feld 'VERS'"},
      {"more parts than the running number holds", 1, 1000001, 8, "Feld 'LAUFNR'"},  // 10,001 parts of 100 bytes
      {"the same for an owner without parts", 5, 1000001, 8, "Feld 'LAUFNR'"},
      {"a version too large for an owner without parts", 5, 450, 1000000, "Feld 'VERS'"},
      {"parts out of sequence", 9, 250, 8, "Falsche LaufNr-Sequenz bei Blobfeld"},
  };
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    for (int32_t nr : {0, 2}) rows.push_back(BlobBinPart(10 * i + 9, nr, 100, 1, Bytes(100, 9)));
  WriteRows(rows, u"C:\\DATEN\\BLOBBIN.DAT");
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const int32_t base = 10 * i;
    TQELTable& t = Blobs();
    const std::string five = Bytes(450, 1), three = Bytes(250, 2);
    Write(t, base + 1, five, false, 7);
    Write(t, base + 2, three, false, 3);
    t.SetRange({base + 2}, {base + 2});
    t.Next();  // on part 1
    try {
      Write(t, base + c.owner, Bytes(c.bytes, 4), false, c.version);
      FAIL() << "written";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(Utf8ToUnicode(c.error)), String::npos) << e.what();
    }
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName(u"OWNER")->AsInteger(), base + 2);
    EXPECT_EQ(t.FieldByName(u"LAUFNR")->AsInteger(), 1);
    try {
      std::vector<int32_t> ranged;
      for (t.First(); !t.Eof(); t.Next()) ranged.push_back(t.FieldByName(u"LAUFNR")->AsInteger());
      EXPECT_EQ(ranged, (std::vector<int32_t>{0, 1, 2}));

      // The next calls on the same table behave as if the write had not been.
      t.SetRange({base + 3}, {base + 3});
      EXPECT_TRUE(t.Eof());
      const std::string next = Bytes(250, 3);
      Write(t, base + 3, next, false, 5);
      EXPECT_EQ(Read(t, base + 3), next);
      TQELTable& reader = Blobs();
      int32_t version = 0;
      EXPECT_EQ(Read(reader, base + 1, false, &version), five);
      EXPECT_EQ(version, 7);
      EXPECT_EQ(Read(reader, base + 2), three);
      EXPECT_EQ(Parts(reader, base + 1), (std::vector<int32_t>{0, 1, 2, 3, 4}));
      EXPECT_TRUE(Parts(reader, base + 5).empty());
      EXPECT_EQ(Parts(reader, base + 9), (std::vector<int32_t>{0, 2}));
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();  // and on to the next case
    }
  }
}

// A table that had no range has none after a refused write, and is on the
// record it was on.
TEST_F(QELBlobs, ARefusedWriteLeavesATableWithoutRangeUnranged) {
  TQELTable& t = Blobs();
  Write(t, 1, Bytes(450, 1), false, 7);
  Write(t, 2, Bytes(250, 2), false, 3);
  t.CancelRange();
  t.Last();
  try {
    Write(t, 1, Bytes(450, 4), false, -1);
    FAIL() << "written";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Wert ausserhalb des erlaubten Bereichs für Feld 'VERS'");
  }
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.FieldByName(u"OWNER")->AsInteger(), 2);
  EXPECT_EQ(t.FieldByName(u"LAUFNR")->AsInteger(), 2);
  int32_t records = 0;
  for (t.First(); !t.Eof(); t.Next()) ++records;
  EXPECT_EQ(records, 8);
  EXPECT_EQ(Read(t, 1), Bytes(450, 1));
}

class QELBlobSharing : public QELBlobs {
 protected:
  std::unique_ptr<PeerProcess> Peer() {
    auto peer = std::make_unique<PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/qeldataset_peer");
    EXPECT_EQ(peer->Ask("load " + vornixtest::RealEngineFile()), "ok");
    EXPECT_EQ(peer->Ask("open C:\\DATEN\\BLOBBIN 1"), "ok");
    return peer;
  }
  // Reads the owner's stream: a refusal (-1033) counts in refused_; a
  // stream read must be one version's whole stream (else it counts in
  // torn_). Answers the version read, 0 for no stream, -1 for a refusal.
  int32_t ReadChecked(TQELTable& t, int32_t owner) {
    TMemoryStream stream;
    int32_t version = -1;
    try {
      t.readBlobStream({owner}, u"DATA", u"USED", u"LAUFNR", u"VERS", false, stream, version);
    } catch (const TQELDBBlobLaufNrError&) {
      ++refused_;
      return -1;
    }
    const std::string bytes = Contents(stream);
    if (bytes.empty() && version == -1) return 0;  // no parts
    if (bytes != BlobVersionBytes(version)) {
      ++torn_;
      ADD_FAILURE() << "owner " << owner << ": " << bytes.size() << " bytes that no write of version " << version
                    << " wrote";
    }
    return version;
  }

  int32_t refused_ = 0;
  int32_t torn_ = 0;
};

// One process rewrites an owner's stream again and again (250, 400 and 550
// bytes, 3 to 6 parts; at least 300 times, and kept busy with more while
// this one reads it at least 600 times): every stream read is one write's
// whole stream.
TEST_F(QELBlobSharing, AReaderGetsOneWritesWholeStreamWhileAnotherProcessRewritesIt) {
  TQELTable& t = Blobs();
  auto writer = Peer();
  int32_t written = 0;
  const auto writeMore = [&] {
    ASSERT_TRUE(writer->Send("blobwrite 1 " + std::to_string(written + 1) + " " + std::to_string(written + 10)));
    written += 10;
  };
  writeMore();
  int32_t seen = 0;  // versions read whole
  int32_t reads = 0;
  for (; reads < 600 || written < 300; ++reads) {
    ASSERT_LT(reads, 20000) << "the writer stopped answering";
    if (ReadChecked(t, 1) > 0) ++seen;
    const std::string answer = writer->Receive(2);
    if (!answer.empty()) {
      ASSERT_EQ(answer, "ok");
      writeMore();
    }
  }
  EXPECT_EQ(writer->ReadAnswer(), "ok");
  EXPECT_EQ(torn_, 0) << "of " << reads << " reads, " << refused_ << " refused, " << seen << " whole";
  refused_ = 0;
  EXPECT_EQ(ReadChecked(t, 1), written);  // the writer is done: the last stream
  EXPECT_EQ(refused_, 0);
}

// A writer killed half-way, at several steps of growing, shrinking and new
// streams: the owner's stream is never read as a whole one that no write
// made, and the next write replaces what it left. Whether the file takes
// further writes after a kill is the engine's matter: a writer that was
// refused before it reached its step ends its case without a kill.
TEST_F(QELBlobSharing, AWriterKilledHalfWayLeavesNoStreamThatReadsAsAWholeOne) {
  struct Case {
    int32_t owner;
    int32_t before;  // the version there before (0: none)
    int32_t version;
    int32_t steps;  // posts and deletes before the kill
  } const cases[] = {
      {11, 3, 5, 1}, {12, 3, 5, 3}, {13, 3, 5, 5},  // 250 bytes to 550: 3 parts to 6
      {21, 8, 9, 2}, {22, 8, 9, 4},                 // 550 bytes to 250: 6 parts to 3
      {31, 0, 4, 2}, {32, 0, 4, 4},                 // a new owner's 400 bytes: 4 parts
  };
  TQELTable& t = Blobs();
  for (const Case& c : cases)
    if (c.before != 0) Write(t, c.owner, BlobVersionBytes(c.before), false, c.before);
  int32_t killed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    auto writer = Peer();
    ASSERT_TRUE(writer->Send("blobkill " + std::to_string(c.owner) + " " + std::to_string(c.version) + " " +
                             std::to_string(c.steps)));
    const std::string answer = writer->Receive(20000);  // "" when it ended
    writer->Kill();
    if (answer.empty()) ++killed;
    else EXPECT_EQ(answer.rfind("EXC ", 0), 0u) << answer;  // refused, not finished
    for (int i = 0; i < 3; ++i) {
      const int32_t version = ReadChecked(t, c.owner);
      EXPECT_TRUE(version == -1 || version == c.before || version == c.version) << version;
    }
  }
  EXPECT_GT(killed, 0);
  EXPECT_EQ(torn_, 0);
  // What a killed writer left, the next write replaces (when the file takes
  // writes again).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    try {
      Write(t, c.owner, BlobVersionBytes(c.version + 3), false, c.version + 3);
    } catch (const TQELDataSetException& e) {
      std::fprintf(stderr, "owner %d: the file refused the write: %s\n", c.owner, e.what());
      continue;
    }
    EXPECT_EQ(ReadChecked(t, c.owner), c.version + 3);
  }
}

// A stream written into a file this program may not write (mode 0444; root
// runs the other process without its right to override modes) is refused
// as every other write there is, -9 "Schreiben fehlgeschlagen", not as a
// record that is missing (-5); the stream stays as it was.
TEST_F(QELBlobSharing, AStreamWrittenIntoAReadOnlyFileIsRefusedAsAWrite) {
  TQELTable& t = Blobs();
  Write(t, 1, BlobVersionBytes(1), false, 1);  // four parts, which the next write rewrites
  t.Close();
  for (const auto& entry : std::filesystem::directory_iterator(inst_.OnC("DATEN"))) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "BLOBBIN.DAT" || name == "BLOBBIN.IDX")
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  }
  const std::string program = std::string(QEL_TEST_HELPER_DIR) + "/qeldataset_peer";
  std::unique_ptr<PeerProcess> peer;
  if (::geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no /usr/bin/setpriv";
    peer = std::make_unique<PeerProcess>("/usr/bin/setpriv",
                                         std::vector<std::string>{"--bounding-set", "-dac_override", program});
  } else {
    peer = std::make_unique<PeerProcess>(program);
  }
  ASSERT_EQ(peer->Ask("load " + vornixtest::RealEngineFile()), "ok");
  ASSERT_EQ(peer->Ask("open C:\\DATEN\\BLOBBIN 1"), "ok");
  const std::string answer = peer->Ask("blobwrite 1 2 2");
  EXPECT_EQ(answer.rfind("EXC ", 0), 0u) << answer;
  EXPECT_NE(answer.find("-9"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Schreiben fehlgeschlagen"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("-5"), std::string::npos) << answer;
  peer.reset();
  t.Open();
  int32_t version = 0;
  EXPECT_EQ(Read(t, 1, false, &version), BlobVersionBytes(1));
  EXPECT_EQ(version, 1);
}

}  // namespace

// Stream copy workers: plain and packing copies, multi-pass input, the
// progress bar and its stop, and packing failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/copy/TPKCompCopyWorker.h"
#include "dataset/errors/TQELDataSetException.h"
#include "platform/process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data with some randomness: packs well, but not trivially.
Bytes SampleData(size_t size) {
  // The fixed seed 42 makes the data the same on every run; about one word in seven is followed by
  // a random byte.
  static const char* const kWords[] = {"Schraube ", "Mutter ", "Bolzen ", "Duebel ", "12.50 ", "\r\n"};
  std::mt19937 random(42);
  Bytes data;
  while (data.size() < size) {
    const std::string word = kWords[random() % 6];
    data.insert(data.end(), word.begin(), word.end());
    if (random() % 7 == 0) data.push_back(static_cast<uint8_t>(random()));
  }
  data.resize(size);
  return data;
}

void Fill(TMemoryStream& stream, const Bytes& bytes) {
  // Truncates before writing, so a refilled stream holds only the new bytes; the position ends
  // after them.
  stream.SetSize(0);
  stream.SetPosition(0);
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

Bytes Passes(const std::vector<std::string>& passes, int shortBy = 0) {
  Bytes out;
  for (const std::string& p : passes) {
    // Each pass is prefixed with its size as a 4-byte little-endian number, and shortBy inflates
    // that size; "abcdef" with 3 declares 9 but carries 6 bytes.
    const uint32_t n = static_cast<uint32_t>(p.size()) + static_cast<uint32_t>(shortBy);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// The packing worker, or the plain one.
std::unique_ptr<TUrCopyWorker> Worker(bool pack) {
  // The packing worker is used through the TUrCopyWorker interface, so the same tests drive both.
  if (pack) return std::make_unique<TPKCompCopyWorker>();
  return std::make_unique<TUrCopyWorker>();
}

std::string Text(const TMemoryStream& stream) { return std::string(stream.Bytes().begin(), stream.Bytes().end()); }

// A bar that records every call; it can stop the work once its position
// reaches stopAt.
class RecordingBar : public IQELProgressBar {
 public:
  void SetMax(int32_t sMax) override {
    calls.push_back("SetMax " + std::to_string(sMax));
    // Every SetMax restarts the position, so pos sums only the increments of the current run.
    pos = 0;
  }
  void StartWork() override {
    calls.push_back("StartWork");
    doTheWork = true;
  }
  // Always answers false; a stop comes only through DoTheWork turning false once pos reaches
  // stopAt.
  bool IncPosByVal(int32_t Val) override {
    ++increments;
    pos += Val;
    if (stopAt >= 0 && pos >= stopAt) doTheWork = false;
    return false;
  }
  bool DoTheWork() const override { return doTheWork; }
  void EndWork() override {
    calls.push_back("EndWork");
    doTheWork = false;
  }

  std::vector<std::string> calls;
  int64_t pos = 0;
  int increments = 0;
  int64_t stopAt = -1;
  bool doTheWork = false;
};

class RecordingReader : public TCopyInputStream {
 public:
  RecordingReader(TStream* stream, std::vector<std::string>* log) : TCopyInputStream(stream), log_(log) {}
  void Start() override {
    log_->push_back("reader Start");
    TCopyInputStream::Start();
  }
  // Records the call and skips the base Done, so the log shows when the worker ends the reader.
  void Done() override { log_->push_back("reader Done"); }

 private:
  std::vector<std::string>* log_;
};

class RecordingWriter : public TCopyOutputStream {
 public:
  RecordingWriter(TStream* stream, std::vector<std::string>* log, int64_t failAfter = -1)
      : TCopyOutputStream(stream), log_(log), failAfter_(failAfter) {}
  void Start() override {
    log_->push_back("writer Start");
    TCopyOutputStream::Start();
  }
  // Records the call only, without calling the base Finish.
  void Finish() override { log_->push_back("writer Finish"); }
  int32_t Write(const void* buffer, int32_t size) override {
    // Counts a chunk before writing it, so the chunk that crosses failAfter raises and is never
    // written.
    written_ += size;
    if (failAfter_ >= 0 && written_ > failAfter_) throw std::runtime_error("disk full");
    return TCopyOutputStream::Write(buffer, size);
  }

 private:
  std::vector<std::string>* log_;
  int64_t failAfter_;
  int64_t written_ = 0;
};

TEST(CopyWorker, PackingAndUnpackingGiveTheSameBytes) {
  const Bytes data = SampleData(100000);
  TMemoryStream input, packed, unpacked;
  Fill(input, data);
  // The worker reads from the stream's start, so position 500 has no effect on the result.
  input.SetPosition(500);  // the worker reads from the start
  TPKCompCopyWorker::CompressStream(input, packed);
  EXPECT_LT(packed.Size(), 60000);
  // The packed stream starts with the same two header bytes as a PK area: mode 0x00 and dictionary
  // byte 0x06.
  EXPECT_EQ(packed.Memory()[0], 0x00);
  EXPECT_EQ(packed.Memory()[1], 0x06);
  // Ten 'x' bytes in the output are replaced, not kept in front of the result.
  Fill(unpacked, Bytes(10, 'x'));  // an output's old bytes go
  TPKCompCopyWorker::ExpandStream(packed, unpacked);
  EXPECT_EQ(unpacked.Bytes(), data);
  EXPECT_EQ(unpacked.Position(), unpacked.Size());

  TMemoryStream empty, emptyPacked, emptyOut;
  // An empty input packs and expands back to an empty stream.
  TPKCompCopyWorker::CompressStream(empty, emptyPacked);
  TPKCompCopyWorker::ExpandStream(emptyPacked, emptyOut);
  EXPECT_EQ(emptyOut.Size(), 0);
}

TEST(CopyWorker, CompressStreamOnOneStreamReplacesItByThePackedForm) {
  const Bytes data = SampleData(100000);
  TMemoryStream stream;
  Fill(stream, data);
  // Input and output are the same stream, which ends up holding only the packed form.
  TPKCompCopyWorker::CompressStream(stream, stream);
  ASSERT_GE(stream.Size(), 2);
  EXPECT_EQ(stream.Memory()[0], 0x00);
  EXPECT_EQ(stream.Memory()[1], 0x06);
  EXPECT_LT(stream.Size(), static_cast<int64_t>(data.size()));
  const Bytes packed = stream.Bytes();

  // An independent decoder (Debian's dynamite) reads it.
  if (access("/usr/bin/dynamite", X_OK) == 0) {
    qeltest::TempDir dir;
    qeltest::WriteFileBytes(dir.file("in.pk"), std::string(packed.begin(), packed.end()));
    platform::ProcessId process = 0;
    ASSERT_TRUE(platform::StartProcess("/usr/bin/dynamite", {dir.file("in.pk"), dir.file("out.bin")}, "", &process));
    uint32_t exitCode = 1;
    ASSERT_TRUE(platform::WaitForProcess(process, 60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(qeltest::ReadFileBytes(dir.file("out.bin")), std::string(data.begin(), data.end()));
  } else {
    ADD_FAILURE() << "dynamite is not installed (scripts/install-deps)";
  }

  TPKCompCopyWorker::ExpandStream(stream, stream);
  EXPECT_EQ(stream.Bytes(), data);
}

// A damaged or cut packed stream raises -1014 and leaves the output (and a
// shared stream) as it was.
TEST(CopyWorker, DamagedInputRaises1014AndLeavesTheStream) {
  TMemoryStream packed;
  Fill(packed, SampleData(5000));
  TPKCompCopyWorker::CompressStream(packed, packed);
  const Bytes good = packed.Bytes();

  struct Damage {
    const char* what;
    Bytes bytes;
  };
  // Half of the packed stream, so the decoder runs out of input.
  Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes badMode = good;
  badMode[0] = 7;
  Bytes badDictionary = good;
  // Byte 1 is the dictionary byte; 9 is not accepted.
  badDictionary[1] = 9;
  const Damage cases[] = {{"cut in half", cut}, {"mode 7", badMode}, {"dictionary byte 9", badDictionary},
                          {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}}};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    TMemoryStream input, output;
    Fill(input, d.bytes);
    // The output is prefilled with "old" to prove a failed expansion writes nothing to it.
    Fill(output, Bytes{'o', 'l', 'd'});
    try {
      TPKCompCopyWorker::ExpandStream(input, output);
      ADD_FAILURE() << "no exception";
    } catch (const TQELCompError& e) {
      EXPECT_EQ(e.ErrCode(), -1014);
      EXPECT_EQ(UnicodeToUtf8(e.Message()).rfind("DBFehler : -1014 bei ExpandStream", 0), 0u);
    }
    EXPECT_EQ(Text(output), "old");
    try {
      // Expanding in place fails too and leaves the shared stream with its damaged bytes.
      TPKCompCopyWorker::ExpandStream(input, input);
      ADD_FAILURE() << "no exception";
    } catch (const TQELCompError&) {
    }
    EXPECT_EQ(input.Bytes(), d.bytes);
  }
}

TEST(CopyWorker, MultiPassInputFiresEachPass) {
  TMemoryStream input, output;
  // Two passes of 11 and 6 bytes, each behind its 4-byte size.
  Fill(input, Passes({"first pass;", "second"}));
  TUrCopyWorker worker;
  auto reader = std::make_unique<TCopyInputStream>(&input);
  reader->SetMultiPass(true);
  worker.SetReader(std::move(reader));
  worker.SetWriter(std::make_unique<TCopyOutputStream>(&output));
  std::vector<int32_t> passSizes;
  // The callback runs at each pass start; SizeOfPass then answers the size read from that pass's
  // prefix.
  worker.SetOnStartPass([&](TUrCopyWorker* w) { passSizes.push_back(w->Reader()->SizeOfPass()); });
  EXPECT_TRUE(worker.DoCopy());
  EXPECT_EQ(passSizes, (std::vector<int32_t>{11, 6}));
  EXPECT_EQ(Text(output), "first pass;second");

  // Packing passes: each pass is imploded into its own stream.
  TMemoryStream packedPasses;
  TPKCompCopyWorker packer;
  // The same input is read again from its start, as the worker always does.
  auto passReader = std::make_unique<TCopyInputStream>(&input);
  passReader->SetMultiPass(true);
  packer.SetReader(std::move(passReader));
  packer.SetWriter(std::make_unique<TCopyOutputStream>(&packedPasses));
  int passes = 0;
  packer.SetOnStartPass([&](TUrCopyWorker*) { ++passes; });
  EXPECT_TRUE(packer.DoCopy());
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(packer.LastError(), 0);
}

TEST(CopyWorker, AShortPassAndASinglePassReaderRaise) {
  TMemoryStream input, output;
  // The prefix declares 9 bytes while only 6 follow, so the copy raises "Wrong Passsize".
  Fill(input, Passes({"abcdef"}, 3));  // the size says 9
  TUrCopyWorker worker;
  auto reader = std::make_unique<TCopyInputStream>(&input);
  reader->SetMultiPass(true);
  worker.SetReader(std::move(reader));
  worker.SetWriter(std::make_unique<TCopyOutputStream>(&output));
  try {
    worker.DoCopy();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(UnicodeToUtf8(e.Message()), "Wrong Passsize");
  }

  TCopyInputStream single(&input);
  try {
    // A reader without multi-pass raises "NoPassfile" on StartPass.
    single.StartPass();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(UnicodeToUtf8(e.Message()), "NoPassfile");
  }
  EXPECT_EQ(single.GetMinBufSize(), -1);
}

// A worker (packing or plain) from 300,000 sample bytes into an output,
// behind a recording bar.
struct BarCopy {
  // worker is declared after bar, so it is destroyed first and never sees a dead progress bar.
  explicit BarCopy(bool pack) : worker(Worker(pack)) {
    Fill(input, SampleData(300000));
    worker->SetProgress(&bar);
  }
  TMemoryStream input, output;
  RecordingBar bar;
  std::unique_ptr<TUrCopyWorker> worker;
};

TEST(CopyWorker, TheBarGetsTheSizeAndIncrementsSummingToIt) {
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "packing" : "plain");
    BarCopy copy(pack);
    std::vector<std::string> log;
    copy.worker->SetReader(std::make_unique<RecordingReader>(&copy.input, &log));
    copy.worker->SetWriter(std::make_unique<RecordingWriter>(&copy.output, &log));
    EXPECT_TRUE(copy.worker->DoCopy());
    // The bar gets SetMax with the input size, then StartWork and EndWork, with no second SetMax.
    EXPECT_EQ(copy.bar.calls, (std::vector<std::string>{"SetMax 300000", "StartWork", "EndWork"}));
    EXPECT_EQ(copy.bar.pos, 300000);
    // More than one increment shows the copy runs in chunks, and their sum equals the 300000-byte
    // size.
    EXPECT_GT(copy.bar.increments, 1);
    EXPECT_EQ(copy.worker->WorkSize(), 300000);
    // The reader starts before the writer; the writer finishes before the reader is done.
    EXPECT_EQ(log, (std::vector<std::string>{"reader Start", "writer Start", "writer Finish", "reader Done"}));
  }
}

TEST(CopyWorker, EndWorkFinishAndDoneRunWhenTheWriterRaises) {
  TMemoryStream input, output;
  Fill(input, SampleData(200000));
  TUrCopyWorker worker;
  std::vector<std::string> log;
  worker.SetReader(std::make_unique<RecordingReader>(&input, &log));
  // The writer raises once more than 70000 of the 200000 bytes have been written.
  worker.SetWriter(std::make_unique<RecordingWriter>(&output, &log, 70000));
  RecordingBar bar;
  worker.SetProgress(&bar);
  EXPECT_THROW(worker.DoCopy(), std::runtime_error);
  // EndWork still reaches the bar although DoCopy ends by throwing.
  EXPECT_EQ(bar.calls.back(), "EndWork");
  EXPECT_EQ(log, (std::vector<std::string>{"reader Start", "writer Start", "writer Finish", "reader Done"}));
}

TEST(CopyWorker, AStopThroughTheBarEndsTheCopyAsStopped) {
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "packing" : "plain");
    BarCopy copy(pack);
    copy.worker->SetReader(std::make_unique<TCopyInputStream>(&copy.input));
    copy.worker->SetWriter(std::make_unique<TCopyOutputStream>(&copy.output));
    // The stop comes at 100000 of 300000 bytes; DoCopy answers false and Stopped is set.
    copy.bar.stopAt = 100000;
    EXPECT_FALSE(copy.worker->DoCopy());
    EXPECT_TRUE(copy.worker->Stopped());
    EXPECT_LT(copy.bar.pos, 300000);
    EXPECT_EQ(copy.bar.calls.back(), "EndWork");
    if (!pack) {
      EXPECT_LT(copy.output.Size(), 100000);  // the chunk that met the stop is not written
    }
  }
}

}  // namespace

// Damaged index files: everything read from a file is checked before use, so
// a damaged file gives a work error and a report, never a crash or an
// endless loop. A table of typical damages, then random byte changes.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/index_checker.h"
#include "tests/engine/support/index_fixture.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 61;
// Bounds every walk, so a damaged tree that loops ends as a failure instead of hanging the test.
constexpr size_t kStepLimit = 20000;

// Writes v as four little-endian bytes into the file image at byte at.
void Put32(std::string& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}
// Writes the low 16 bits of v as two little-endian bytes.
void Put16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Reads four little-endian bytes, the inverse of Put32.
int32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

// What happened when a file was used.
struct Outcome {
  // When false, open_error holds the work error the refused Open left.
  bool opened = false;
  int32_t open_error = 0;
  std::vector<int32_t> errors;  // work errors of the later steps
  // Set when a walk passed kStepLimit steps.
  bool endless = false;
  bool fatal = false;  // a fatal report raised
};

// Opens the file and uses it in every way: walks each key both ways, finds,
// inserts and deletes.
Outcome Use(cIdxCache& cache, const std::string& path) {
  // Every step runs even after earlier ones failed, so a damaged file is driven through all paths;
  // errors are collected, not asserted.
  Outcome out;
  IdxFile f(&cache);
  out.opened = f.Open(path);
  if (!out.opened) {
    out.open_error = TakeWorkError(kTask);
    return out;
  }
  // step runs one body, turns an EVornixsFatal or EVornixs exception into fatal, and records any
  // nonzero work error left behind.
  auto step = [&](const std::function<void()>& body) {
    try {
      body();
    } catch (const EVornixsFatal&) {
      out.fatal = true;
    } catch (const EVornixs&) {
      out.fatal = true;
    }
    int32_t e = TakeWorkError(kTask);
    if (e != 0) out.errors.push_back(e);
  };
  // At most the first three keys are used, never more than MaxKeys.
  for (int k = 1; k <= f.MaxKeys() && k <= 3; ++k) {
    for (bool forward : {true, false}) {
      step([&] {
        IdxTransaction t(f, false);
        if (!t.Ok()) return;
        // A key-length string of \0 bytes with GreaterEqual, or of \xFF bytes with Greater, starts
        // the walk at one end of the key.
        std::string low(f.KeyData(k).length, forward ? '\0' : '\xFF');
        if (!f.Start(k, low, forward ? kStartGreaterEqual : kStartGreater)) return;
        size_t steps = 0;
        while ((forward ? f.Next() : f.Prev()) >= 0)
          if (++steps > kStepLimit) {
            out.endless = true;
            break;
          }
      });
    }
    step([&] {
      IdxTransaction t(f, false);
      if (t.Ok()) f.FindKey(k, NumberKey(123, f.KeyData(k).length));
    });
  }
  // The loop stops at the first refused insert; step records its error.
  step([&] {
    IdxTransaction t(f, true);
    if (!t.Ok()) return;
    // Enough to split pages, so that new pages are taken.
    for (int i = 0; i < 120; ++i)
      if (!f.Insert(1, NumberKey(900000 + i, 10), 1000000 + i) || !f.Insert(2, "DU", 1000000 + i)) break;
  });
  // The delete loop is followed by AddDeletedPosition and two TakeDeletedPosition calls, which
  // reach the deleted-position list.
  step([&] {
    IdxTransaction t(f, true);
    if (!t.Ok()) return;
    for (int i = 0; i < 30; ++i)
      if (!f.Delete(1, NumberKey(i * 3, 10), i * 3 * 16) || !f.Delete(2, "DU", i * 3 * 16)) break;
    f.AddDeletedPosition(5);
    f.TakeDeletedPosition();
    f.TakeDeletedPosition();
  });
  // The final TakeWorkError leaves no pending error for the next file.
  f.Close();
  TakeWorkError(kTask);
  return out;
}

class IndexDamageTest : public ::testing::Test {
 protected:
  // The engine stays silent for the fixture's life; TearDown restores it.
  void SetUp() override {
    SetEngineSilent(true);
    good_ = env_.file("GOOD.IDX");
    // 600 records, 100 of key 1 deleted from 300 on, key 2 split between two values, key 3 between
    // seven, and 330 deleted positions, so every structure has content to damage.
    ASSERT_TRUE(CreateIndex(good_, {{0, 10, kaAlphaNumerisch}, {10, 2, kaAlphaNumerisch}, {12, 4, kaNumerisch}}, 40));
    IdxFile f(&cache_);
    ASSERT_TRUE(f.Open(good_));
    {
      IdxTransaction t(f, true);
      for (int i = 0; i < 600; ++i) {
        ASSERT_TRUE(f.Insert(1, NumberKey(i, 10), i * 16));
        ASSERT_TRUE(f.Insert(2, i % 2 ? "DU" : "PL", i * 16));
        ASSERT_TRUE(f.Insert(3, Int32Key(i % 7), i * 16));
      }
      for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.Delete(1, NumberKey(i + 300, 10), (i + 300) * 16));
      for (int i = 0; i < 330; ++i) ASSERT_TRUE(f.AddDeletedPosition(i));
    }
    f.Close();
    // The checker must accept the good file, so each case starts from a valid image.
    ASSERT_TRUE(CheckIndexFile(good_).ok());
    bytes_ = qeltest::ReadFileBytes(good_);
  }
  void TearDown() override { SetEngineSilent(false); }

  // The first page of key k's tree and the first duplicate slot in use.
  int32_t Root(int k) const { return Get32(bytes_, 18 + 12 * static_cast<size_t>(k - 1) + 3); }

  EngineEnv env_;
  cIdxCache cache_{kTask};
  std::string good_;
  std::string bytes_;
};

}  // namespace

TEST_F(IndexDamageTest, DamagedHeadersAreRefusedAtOpen) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int32_t error;
  };
  const size_t size = bytes_.size();
  const Case cases[] = {
      {"no keys", [](std::string& b) { b[17] = 0; }, kWeHeaderReadError},
      {"61 keys", [](std::string& b) { b[17] = 61; }, kWeHeaderReadError},
      {"root not on a page", [](std::string& b) { Put32(b, 18 + 3, 12345); }, kWeHeaderReadError},
      {"root beyond the end", [size](std::string& b) { Put32(b, 18 + 3, static_cast<int32_t>(size)); }, kWeHeaderReadError},
      {"root is the header", [](std::string& b) { Put32(b, 18 + 3, 0); }, kWeHeaderReadError},
      {"key length 0", [](std::string& b) { b[18 + 2] = 0; }, kWeHeaderReadError},
      {"wrong page fill", [](std::string& b) { Put16(b, 18 + 7, 200); }, kWeHeaderReadError},
      {"key outside the record", [](std::string& b) { Put16(b, 18, 39); }, kWeHeaderReadError},
      {"record length 0", [](std::string& b) { Put32(b, 13, 0); }, kWeHeaderReadError},
      {"400 deleted positions", [](std::string& b) { Put16(b, 751, 400); }, kWeHeaderReadError},
      {"duplicate page beyond the end", [size](std::string& b) { Put32(b, 746, static_cast<int32_t>(size) + 2048); },
       kWeHeaderReadError},
      {"cut short", [](std::string& b) { b.resize(3000); }, kWeHeaderReadError},
      {"three bytes", [](std::string& b) { b.resize(3); }, kWeBadHeader},
      {"empty", [](std::string& b) { b.clear(); }, kWeBadHeader},
  };
  // Each case damages a fresh copy of the good bytes, and Open must refuse the file with the
  // listed error.
  for (const Case& c : cases) {
    std::string b = bytes_;
    c.damage(b);
    qeltest::WriteFileBytes(env_.file("BAD.IDX"), b);
    Outcome out = Use(cache_, env_.file("BAD.IDX"));
    EXPECT_FALSE(out.opened) << c.what;
    EXPECT_EQ(out.open_error, c.error) << c.what;
  }
  // At least one refusal logged the header read error as fatal.
  EXPECT_TRUE(env_.Logged("fatal", "Fehler beim Lesen des Index-Fileheaders"));
  // No handle for the task is left open after the refused opens.
  EXPECT_EQ(MulTaskHandleCount(kTask), 0);
}

TEST_F(IndexDamageTest, DamagedPagesGiveWorkErrorTwentyEightAndAReport) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const int32_t root1 = Root(1);
  const int32_t root2 = Root(2);
  const int32_t free_head = static_cast<int32_t>(bytes_.size());  // a page of its own, appended below
  const Case cases[] = {
      {"entry count too big", [root1](std::string& b) { Put16(b, static_cast<size_t>(root1), 5000); }},
      {"child is the page itself", [root1](std::string& b) { Put32(b, static_cast<size_t>(root1) + 2, root1); }},
      {"child beyond the end",
       [root1](std::string& b) { Put32(b, static_cast<size_t>(root1) + 2, static_cast<int32_t>(b.size()) + 4096); }},
      {"child not on a page", [root1](std::string& b) { Put32(b, static_cast<size_t>(root1) + 2, 4097); }},
      {"values out of order", [root1](std::string& b) { b[static_cast<size_t>(root1) + 6] = '\x7F'; }},
      {"duplicate slot count 50", [](std::string& b) { Put16(b, 2060 + 8, 50); }},
      {"duplicate slot count 0", [](std::string& b) { Put16(b, 2060 + 8, 0); }},
      {"duplicate chain cycle", [](std::string& b) { Put32(b, 2060 + 4, 2061); }},
      {"duplicate chain into the header", [](std::string& b) { Put32(b, 2060 + 4, 13); }},
      {"tree of key 2 points into key 1",
       [root1, root2](std::string& b) { Put32(b, static_cast<size_t>(root2) + 2, root1); }},
      {"free chain loops",
       [free_head](std::string& b) {
         // The appended page links to itself, and the file is made to name it, so following the
         // free chain would never end.
         b.append(2048, '\0');
         Put32(b, static_cast<size_t>(free_head) + 4, free_head);
         Put32(b, 2037, free_head);
       }},
      {"deleted list page overfull",
       [](std::string& b) {
         int32_t list = Get32(b, 2033);
         Put32(b, static_cast<size_t>(list), 9999);
         Put16(b, 751, 0);
       }},
      {"deleted list value not a position",
       [](std::string& b) {
         int32_t list = Get32(b, 2033);
         Put32(b, static_cast<size_t>(list) + 8, -5);  // the first value, checked when the page is first used
         Put16(b, 751, 0);
       }},
  };
  for (const Case& c : cases) {
    // Clears the log, so Logged checks this case only.
    env_.Clear();
    std::string b = bytes_;
    c.damage(b);
    qeltest::WriteFileBytes(env_.file("BAD.IDX"), b);
    Outcome out = Use(cache_, env_.file("BAD.IDX"));
    EXPECT_TRUE(out.opened) << c.what;
    EXPECT_FALSE(out.endless) << c.what;
    bool reported = false;
    // reported is true if any step produced kWeIndexDamaged.
    for (int32_t e : out.errors) reported = reported || e == kWeIndexDamaged;
    EXPECT_TRUE(reported || out.fatal) << c.what;
    EXPECT_TRUE(env_.Logged("fatal", "zerst") || out.fatal) << c.what;
  }
}

TEST_F(IndexDamageTest, RandomlyChangedFilesNeverCrashOrLoop) {
  // A fixed seed makes the 150 rounds the same on every run.
  std::mt19937 random(4711);
  int refused = 0, damaged = 0;
  for (int round = 0; round < 150; ++round) {
    std::string b = bytes_;
    int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) {
      // Mostly the header and the first pages, where one byte does most harm.
      size_t limit = random() % 2 ? 8192 : b.size();
      size_t at = random() % limit;
      // A third of the changed bytes become 0xFF, the rest random.
      b[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random() % 256);
    }
    // One round in ten also cuts the file at a random length.
    if (random() % 10 == 0) b.resize(random() % b.size());
    qeltest::WriteFileBytes(env_.file("FUZZ.IDX"), b);
    Outcome out = Use(cache_, env_.file("FUZZ.IDX"));
    // Only a loop fails a round; refusal, work errors and fatal reports are all accepted.
    ASSERT_FALSE(out.endless) << "round " << round;
    if (!out.opened) ++refused;
    else if (!out.errors.empty() || out.fatal) ++damaged;
    env_.Clear();
  }
  // The damage was noticed, in one way or the other, in many rounds.
  EXPECT_GT(refused + damaged, 30);
  EXPECT_EQ(MulTaskHandleCount(kTask), 0) << "every file was closed again";
}

// A B-tree page is checked once while it stays cached with unchanged bytes;
// a change of its bytes in the cache makes the next use check it again.
TEST_F(IndexDamageTest, APageWhoseCachedBytesChangedAfterItsCheckIsCheckedAgain) {
  const std::string path = env_.file("CHANGED.IDX");
  qeltest::WriteFileBytes(path, bytes_);
  IdxFile f(&cache_);
  ASSERT_TRUE(f.Open(path));
  IdxTransaction t(f, false);
  ASSERT_TRUE(t.Ok());
  ASSERT_EQ(f.FindKey(1, NumberKey(5, 10)), 5 * 16);  // the root of key 1 checked and kept
  {
    // The page is taken from the cache the file uses and changed there in place.
    cIdxCachePage h;
    ASSERT_TRUE(cache_.GetPage(f.Identity(), kPageIndex, Root(1), h));
    ASSERT_GE(GetUInt16LE(h.Bytes()), 2) << "the root needs two values to be out of order";
    const uint8_t first = 0x7F;  // the first value now sorts after the second
    h.Page().SetData(&first, idx::kEntriesOffset, 1);
  }
  env_.Clear();
  // The same FindKey now fails: the changed bytes make the root be checked again, and its values
  // are out of order.
  EXPECT_EQ(f.FindKey(1, NumberKey(5, 10)), -1);
  EXPECT_EQ(TakeWorkError(kTask), kWeIndexDamaged);
  EXPECT_TRUE(env_.Logged("fatal", "zerst"));
}

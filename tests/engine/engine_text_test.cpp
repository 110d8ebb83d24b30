// The engine's 8-bit text and path helpers, key helpers and counters, the
// network record and share test, and the logging binding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/keys/KeyDescriptor.h"
#include "engine/keys/KeyHelpers.h"
#include "engine/keys/ModifyCounter.h"
#include "engine/net/NetworkRecord.h"
#include "platform/file.h"
#include "tests/engine/support/engine_env.h"

using namespace engine_text;
using enginetest::EngineEnv;

TEST(EngineText, ChangeExtLooksOnlyAtTheLastComponent) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"C:\\DATA\\ADR.DAT", "IDX", "C:\\DATA\\ADR.IDX"},
      {"C:\\A.B\\FILE", "ALK", "C:\\A.B\\FILE.ALK"},
      {"/srv/a.b/LOCK", ".ALK", "/srv/a.b/LOCK.ALK"},
      {"ADR.TAR.DAT", "IDX", "ADR.TAR.IDX"},
      {"ADR", "", "ADR."},
  };
  // Each case swaps only the extension of the last path component: a dot in a folder name ("A.B")
  // is not taken for an extension, a leading dot on the new extension is not doubled, and an empty
  // extension still leaves a trailing dot, as "ADR" becoming "ADR." shows. AppendExt, by contrast,
  // keeps the old extension and adds the new one after it.
  for (auto [name, ext, expected] : cases) EXPECT_EQ(ChangeExt(name, ext), expected) << name;
  EXPECT_EQ(AppendExt("C:\\X.DAT", "LOK"), "C:\\X.DAT.LOK");
}

TEST(EngineText, SplitAndExpandFileNames) {
  AnsiString dir, base, ext;
  SplitFileName("C:\\DATA\\ADR.DAT", &dir, &base, &ext);
  EXPECT_EQ(dir, "C:\\DATA\\");
  EXPECT_EQ(base, "ADR");
  EXPECT_EQ(ext, ".DAT");
  SplitFileName("ADR", &dir, &base, &ext);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(ext, "");
  // SplitDefName cuts the base to eight characters and the extension to three, so
  // "ADRESSENX.DATEN" yields "ADRESSEN" and ".DAT".
  DefName def = SplitDefName("C:\\D\\ADRESSENX.DATEN");
  EXPECT_EQ(def.dir, "C:\\D\\");
  EXPECT_EQ(def.base, "ADRESSEN");
  EXPECT_EQ(def.ext, ".DAT");

  // ExpandFileNameP drops "." and resolves ".." against the preceding folder, for backslash and
  // slash paths alike.
  EXPECT_EQ(ExpandFileNameP("C:\\DATA\\..\\X\\.\\ADR.DAT"), "C:\\X\\ADR.DAT");
  // A doubled slash collapses to one before ".." removes "data".
  EXPECT_EQ(ExpandFileNameP("/srv//data/../x/ADR.DAT"), "/srv/x/ADR.DAT");
  // The "\\server\share" prefix of a UNC name survives; only the ".." after it eats a folder.
  EXPECT_EQ(ExpandFileNameP("\\\\server\\share\\a\\..\\B.DAT"), "\\\\server\\share\\B.DAT");
  // A relative name is made absolute from the current folder with slash separators, so only its
  // start and its tail can be checked.
  AnsiString relative = ExpandFileNameP("sub\\ADR.DAT");
  EXPECT_EQ(relative.front(), '/');
  EXPECT_NE(relative.find("/sub/ADR.DAT"), AnsiString::npos);
}

TEST(EngineText, SmallTextHelpers) {
  // Positions are 1-based: the last '.' of "A.B.C" is the fourth character, and 0 means the
  // character is absent.
  EXPECT_EQ(LastCharPos('.', "A.B.C"), 4);
  EXPECT_EQ(LastCharPos('x', "abc"), 0);
  EXPECT_EQ(TrimLeftChar("00120", '0'), "120");
  EXPECT_EQ(TrimRightChar("AB  ", ' '), "AB");
  EXPECT_EQ(TrimBlanks("  G  "), "G");
  EXPECT_EQ(JoinPath("C:\\A\\", "\\B"), "C:\\A\\B");
  EXPECT_EQ(JoinPath("C:\\A", "B"), "C:\\A\\B");
  EXPECT_EQ(RemoveChar("a-b-c", '-'), "abc");
  EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
  // The fourth argument decides whether a longer text is cut to the width (true) or left as it is
  // (false).
  EXPECT_EQ(PadRight("abcdef", 4, '.', true), "abcd");
  EXPECT_EQ(PadRight("abcdef", 4, '.', false), "abcdef");
  // IntToBase pads with zeros to the given width; a width of 0 adds no padding and a negative
  // number keeps its sign.
  EXPECT_EQ(IntToBase(255, 16, 4), "00FF");
  EXPECT_EQ(IntToBase(5, 2, 0), "101");
  EXPECT_EQ(IntToBase(8, 8, 3), "010");
  EXPECT_EQ(IntToBase(-12, 10, 0), "-12");
  EXPECT_EQ(IntToBase(7, 7, 3), "000");
  EXPECT_EQ(SanitizeName("C:\\X\\Y"), "C__X_Y");
  // Bytes compare as unsigned, so 0x80 sorts after 0x7F, and a length of 0 compares equal.
  EXPECT_EQ(CompareBytes("\x80", "\x7F", 1), 1);
  EXPECT_EQ(CompareBytes("ab", "ac", 2), -1);
  EXPECT_EQ(CompareBytes("ab", "xy", 0), 0);
  // KeyDump writes a run of equal bytes as "${byte*count}" and a control byte as '#' and its
  // number; here three blanks and the byte 1, and below two zero bytes, which use both forms at
  // once.
  EXPECT_EQ(KeyDump(AnsiString("AB   C\x01", 7)), "AB${ *3}C#1");
  EXPECT_EQ(KeyDump(AnsiString("\x00\x00", 2)), "${#0*2}");
  EXPECT_EQ(MaxAvailStub(), 65535);
}

TEST(KeyHelpers, BytesWordsAndKeys) {
  // IntAsKey lays the integer out least significant byte first.
  EXPECT_EQ(IntAsKey(0x01020304), AnsiString("\x04\x03\x02\x01", 4));
  EXPECT_EQ(ReverseKey(IntAsKey(256)), AnsiString("\x00\x00\x01\x00", 4));
  // ReverseKey turns that into most significant byte first, so byte-wise order matches numeric
  // order: 255 sorts before 256.
  EXPECT_LT(ReverseKey(IntAsKey(255)), ReverseKey(IntAsKey(256)));
  const char record[] = "ABCDEFG";
  // CopyBytes counts its start from 1, CopyBytes0 from 0, so the same start and length give "BCD"
  // and "CDE".
  EXPECT_EQ(CopyBytes(record, 2, 3), "BCD");
  EXPECT_EQ(CopyBytes0(record, 2, 3), "CDE");
  const uint8_t word[] = {0x34, 0x12};
  // ReadWord reads the low byte first; WriteWord hands back the high and low bytes separately.
  EXPECT_EQ(ReadWord(word), 0x1234);
  uint8_t hi = 0, lo = 0;
  WriteWord(0xABCD, &hi, &lo);
  EXPECT_EQ(hi, 0xAB);
  EXPECT_EQ(lo, 0xCD);
}

// Keys compare as unsigned bytes, the first difference deciding, whatever
// the length and wherever the difference lies (inside an eight-byte step or
// in the bytes after the last).
TEST(KeyHelpers, KeyBytesCompareAsUnsignedBytesLikeMemcmp) {
  const auto sign = [](int c) { return (c > 0) - (c < 0); };
  // Lengths up to 40 cover several whole eight-byte steps and every possible tail length after
  // them, including the empty key.
  for (size_t n = 0; n <= 40; ++n) {
    std::string a(n, 'K');
    // A repeating pattern of 23 letters keeps neighbouring bytes different, so a wrong offset
    // inside a step would change the outcome.
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<char>('A' + i % 23);
    EXPECT_EQ(CompareKeyBytes(a.data(), a.data(), n), 0) << n;
    for (size_t at = 0; at < n; ++at)
      for (unsigned char other : {0x00, 0x41, 0x7F, 0x80, 0xFF}) {
        std::string b = a;
        b[at] = static_cast<char>(other);
        if (n > at + 1) b[n - 1] = static_cast<char>(~b[n - 1]);  // a later difference must not count
        // Only the sign is compared, because memcmp and CompareKeyBytes are free to return any
        // magnitude; both argument orders are checked.
        EXPECT_EQ(sign(CompareKeyBytes(a.data(), b.data(), n)), sign(std::memcmp(a.data(), b.data(), n)))
            << n << " " << at << " " << int(other);
        EXPECT_EQ(sign(CompareKeyBytes(b.data(), a.data(), n)), sign(std::memcmp(b.data(), a.data(), n)))
            << n << " " << at << " " << int(other);
      }
  }
}

TEST(KeyHelpers, ModifyCounterStepsAndWraps) {
  ModifyCounter c;
  // A fresh counter starts both halves at -2147483647, one above INT32_MIN, and Step advances only
  // low.
  EXPECT_EQ(c.low, -2147483647);
  c.Step();
  EXPECT_EQ(c.low, -2147483646);
  EXPECT_EQ(c.high, -2147483647);
  c.low = 2147483647;
  // When low passes INT32_MAX it wraps back to -2147483647 and carries one into high.
  c.Step();
  EXPECT_EQ(c.low, -2147483647);
  EXPECT_EQ(c.high, -2147483646);
  c.high = 2147483647;
  c.low = 2147483647;
  // With both halves at INT32_MAX, one step wraps both to the starting value.
  c.Step();
  EXPECT_EQ(c.high, -2147483647);
  EXPECT_EQ(c.low, -2147483647);
  uint8_t bytes[8];
  ModifyCounter fresh;
  // Store writes the counter as eight bytes; the expected bytes are those of a fresh counter.
  fresh.Store(bytes);
  EXPECT_EQ(AnsiString(reinterpret_cast<char*>(bytes), 8), AnsiString("\x01\x00\x00\x80\x01\x00\x00\x80", 8));
  ModifyCounter loaded;
  loaded.low = 5;
  // Load replaces every field, so the 5 set in low beforehand is gone and the result equals the
  // fresh counter.
  loaded.Load(bytes);
  EXPECT_EQ(loaded, fresh);
}

TEST(KeyHelpers, DescriptorEntriesPerPageAndBytes) {
  const std::tuple<uint8_t, uint16_t> cases[] = {{10, 46}, {255, 3}, {1, 78}, {4, 63}, {240, 4}};
  for (auto [length, n] : cases) {
    IdxKeyDescriptor d;
    d.Set(0, length, kaAlphaNumerisch);
    // Set derives n from the key length, the only argument that varies here, and n2 is twice n for
    // every length listed.
    EXPECT_EQ(d.n, n) << int(length);
    EXPECT_EQ(d.n2, 2 * n) << int(length);
  }
  IdxKeyDescriptor d;
  d.Set(0, 10, kaAlphaNumerisch);
  d.root = 2048;
  uint8_t bytes[12];
  d.Store(bytes);
  EXPECT_EQ(AnsiString(reinterpret_cast<char*>(bytes), 12),
            AnsiString("\x00\x00\x0A\x00\x08\x00\x00\x2E\x00\x5C\x00\x01", 12));
  IdxKeyDescriptor back;
  // Load reads back the stored root and n2; Clear then empties the descriptor, its length
  // included.
  back.Load(bytes);
  EXPECT_EQ(back.root, 2048);
  EXPECT_EQ(back.n2, 92);
  back.Clear();
  EXPECT_EQ(back.length, 0);
}

TEST(Network, ShareTestPassesOnALocalDiskAndLeavesNoFile) {
  EngineEnv env;
  // A temporary folder of its own: other tests running meanwhile make and
  // remove their own "QEL" files in the machine's.
  qeltest::TempDir own_tmp;
  // TmpDir points TMPDIR at the test's own folder and, when it goes out of scope, puts back the
  // old value or removes the variable if there was none.
  struct TmpDir {
    std::string old;
    bool had = false;
    explicit TmpDir(const std::string& folder) {
      if (const char* value = std::getenv("TMPDIR")) {
        old = value;
        had = true;
      }
      ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpDir() {
      if (had) ::setenv("TMPDIR", old.c_str(), 1);
      else ::unsetenv("TMPDIR");
    }
  } tmp_dir(own_tmp.path());
  std::string tmp = platform::GetTempPath();
  // GetTempPath follows TMPDIR and ends the folder with a slash.
  ASSERT_EQ(tmp, own_tmp.path() + "/");
  auto count_qel = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp))
      if (e.path().filename().string().rfind("QEL", 0) == 0) ++n;
    return n;
  };
  int before = count_qel();
  EXPECT_TRUE(ShareTest());
  // ShareTest must remove its probe file; an equal count before and after shows that.
  EXPECT_EQ(count_qel(), before);
  NetworkRecord& record = NetworkRecord::Instance();
  EXPECT_EQ(record.NetworkId(), 0);
  EXPECT_EQ(record.LockName(), "LOCK.TMP");
  record.SetInstalled(true);
  EXPECT_TRUE(NetworkIsInstalled());
  record.ClearInstalled();
  EXPECT_FALSE(NetworkIsInstalled());
}

TEST(EngineLogging, LoggersCallTheBoundEntryPointsAndNothingWhenUnbound) {
  EngineEnv env;
  engine_log::cScriboLogger* log = engine_log::GetLogger("qel.vornixs.test");
  // Loggers are kept per category, so asking twice for the same name gives the same object.
  EXPECT_EQ(log, engine_log::GetLogger("qel.vornixs.test"));
  log->info("eins");
  log->Win32ErrNo("zwei", 33);
  ASSERT_EQ(env.log().size(), 2u);
  EXPECT_EQ(env.log()[0].level, "info");
  EXPECT_EQ(env.log()[0].category, "qel.vornixs.test");
  EXPECT_EQ(env.log()[1].message, "zwei 33");

  // Bind installs empty entry points and returns the ones bound before, which this test keeps as
  // recorder and binds again below with one entry removed.
  auto recorder = engine_log::cScriboLoggers::Instance().Bind(engine_log::LogLibraryEntryPoints());
  log->fatal("lost");  // nothing bound: nothing happens
  recorder.LogWin32ErrNo = nullptr;
  engine_log::cScriboLoggers::Instance().Bind(recorder);
  // A bound logger without its Win32ErrNo entry point logs a warning that names the missing
  // function and the message instead.
  log->Win32ErrNo("drei", 5);
  ASSERT_EQ(env.log().size(), 3u);
  EXPECT_EQ(env.log()[2].level, "warn");
  EXPECT_EQ(env.log()[2].message, "Function Win32ErrNo not found for drei");

  engine_log::LogLibraryEntryPoints loaded;
  // LoadLogLibrary fails when no logging library is found and leaves the entry points null.
  EXPECT_FALSE(engine_log::LoadLogLibrary(&loaded)) << "no logging library beside the test program";
  EXPECT_EQ(loaded.LogFatal, nullptr);
}

TEST(EngineLogging, ShowErrorLogsFatalAndShowsUnlessSilent) {
  EngineEnv env;
  engine_log::cScriboLogger* log = engine_log::GetLogger("qel.vornixs.test");
  // The NUL inside the text is dropped, so the box shows "Text", and the fatal log joins text and
  // place with " - ".
  EXPECT_EQ(ShowError(log, AnsiString("Te\0xt", 5), "Ort"), platform::kIdOk);
  ASSERT_EQ(env.boxes().size(), 1u);
  EXPECT_EQ(env.boxes()[0].text, "Text");
  EXPECT_EQ(env.boxes()[0].caption, "Ort");
  EXPECT_TRUE(env.Logged("fatal", "Text - Ort"));
  // An empty text and an empty place are replaced by fixed fallback texts.
  ShowError(nullptr, "", "");
  EXPECT_EQ(env.boxes()[1].text, "Unbekannter Fehler");
  EXPECT_EQ(env.boxes()[1].caption, "Unbekannter Fehlerort");
  // SetEngineSilent returns the previous setting; while silent, ShowError shows no box and answers
  // kIdCancel but still logs.
  EXPECT_FALSE(SetEngineSilent(true));
  EXPECT_EQ(ShowError(log, "still", "here"), platform::kIdCancel);
  EXPECT_EQ(env.boxes().size(), 2u);
  EXPECT_TRUE(env.Logged("fatal", "still - here"));
  EXPECT_TRUE(SetEngineSilent(false));
}

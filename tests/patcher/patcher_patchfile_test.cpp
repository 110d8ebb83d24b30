// Patch files without the engine: the folders of the path types over a
// name server filled from a test installation, sub paths, wildcards, the
// output that follows its input, opening rules, and the save copies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/DateUtils.h"
#include "core/config/QELInFGl.h"
#include "core/text/codec.h"
#include "patcher/files/EPath.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchPathes.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/EQELPatch.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::PatchInstallation;
using qeltest::ReadFileBytes;

// Conversions between the UTF-8 test strings and the u16 strings the patch classes take and
// return.
std::u16string U(const std::string& utf8) { return Utf8ToUnicode(utf8); }
std::string U8(const std::u16string& text) { return UnicodeToUtf8(text); }

// Turns a list of names into UTF-8 strings, in the same order, so EXPECT_EQ can compare whole
// lists and print them readably on failure.
std::vector<std::string> U8(const std::vector<String>& list) {
  std::vector<std::string> out;
  for (const String& s : list) out.push_back(U8(s));
  return out;
}

// Builds count fixed-length records, each filled with one letter that rises from first. For
// example, Records(3, 10, 'a') is ten 'a', then ten 'b', then ten 'c', 30 bytes in all. The binary
// tests read such files back record by record.
std::string Records(int count, int length, char first = 'A') {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(static_cast<size_t>(length), static_cast<char>(first + i));
  return bytes;
}

// Copies exactly getRecLength() bytes of the current record. It needs an open file whose buffer is
// set.
std::string RecordOf(cPatchFile& file) {
  return std::string(reinterpret_cast<const char*>(file.getBuffer()), static_cast<size_t>(file.getRecLength()));
}

// Each test gets a fresh installation. The folders the tests expect (C:\OFF, tariff years 21 and
// 22, tenant MAND1) are what that installation resolves.
class PatchFiles : public ::testing::Test {
 protected:
  PatchInstallation inst_;
};

// ---- Path types and sub paths ------------------------------------------------

TEST_F(PatchFiles, EveryPathTypePutsTheNameIntoItsFolder) {
  // appSourcePath resolves against the module's folder, so its expected name is built the same way
  // rather than written out.
  const String module = GetModuleFolder();
  // The type is a plain int so that 13, which lies outside the listed types, can be tried. It
  // yields the bare name, as appAbsPath does.
  const struct {
    int32_t type;
    const char* sub;
    std::u16string expected;
  } cases[] = {
      {appOff, "", u"C:\\OFF\\A.DAT"},
      {appOffTarif, "21", u"C:\\OFF\\21\\A.DAT"},
      {appCurOffTarif, "", u"C:\\OFF\\22\\A.DAT"},
      {appSourcePath, "", JoinConfigPath(module, u"A.DAT")},
      {appAbsPath, "", u"A.DAT"},
      {appAdrMandant, "M2", u"C:\\ADR\\M2\\A.DAT"},
      {appCurAdrMandant, "", u"C:\\ADR\\MAND1\\A.DAT"},
      {appAdress, "", u"C:\\ADR\\A.DAT"},
      {appMakros, "", u"C:\\DORNAKE\\BLDAT\\MAKROS\\A.DAT"},
      {appBrellock, "", u"C:\\PROG\\A.DAT"},
      {appBLDat, "", u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\A.DAT"},
      {appBLDatTarif, "0100", u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\Sys\\Kat\\0100\\A.DAT"},
      {13, "", u"A.DAT"},
  };
  // SCOPED_TRACE puts the type number on any failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(U8(cQELPatchPathes::makeFullName(static_cast<TQELPatchPathes>(c.type), u"A.DAT", U(c.sub))),
              U8(c.expected));
  }
  // An empty name still yields a full name, with DUMMY.TXT standing in for the file.
  EXPECT_EQ(cQELPatchPathes::makeFullName(appOff, u"", u""), u"C:\\OFF\\DUMMY.TXT");
  // Without a sub path, the current tariff year (22) and the current tenant (MAND1) are used. Both
  // tariff types share the year, and both tenant types share the tenant.
  EXPECT_EQ(cQELPatchPathes::getSubPath(appOffTarif), u"22");
  EXPECT_EQ(cQELPatchPathes::getSubPath(appAdrMandant), u"MAND1");
  EXPECT_EQ(cQELPatchPathes::getSubPath(appCurAdrMandant), u"MAND1");
  EXPECT_EQ(cQELPatchPathes::getSubPath(appBLDatTarif), u"22");
  // Every value from 0 to 13 is checked. Only 1, 6 and 12 report that a sub path is needed.
  for (int t = 0; t <= 13; ++t)
    EXPECT_EQ(cQELPatchPathes::needSubPath(static_cast<TQELPatchPathes>(t)), t == 1 || t == 6 || t == 12) << t;
}

// The input's type picks the list: tariff years, tenants or catalogue folders. An output of
// another group throws instead.
TEST_F(PatchFiles, SubPathsFollowTheInputsGroupAndRefuseAnotherGroupForTheOutput) {
  std::vector<String> tenants{u"MAND1", u"MAND2"};
  // The lambda captures tenants by reference, so the list comes from the test rather than from a
  // table. The source is static, shared state, so it is reset at the end of the test.
  cQELPatchPathes::SetTenantSource([&](std::vector<String>& list) { list = tenants; });
  // Writing a file under Kat/0100 creates that folder, so exactly one catalogue folder exists.
  inst_.Write("DORNAKE/BLDAT/HEIZUNG/Sys/Kat/0100/x", "");
  // The appAbsPath pairs show that tariff years are the fallback when neither type names a group.
  // Pairing appAbsPath with appCurAdrMandant gives the tenants instead.
  const struct {
    int32_t in, out;
    std::vector<std::string> expected;
  } cases[] = {
      {appOffTarif, appOff, {"21", "22"}},   {appOffTarif, appAbsPath, {"21", "22"}},
      {appAbsPath, appCurAdrMandant, {"MAND1", "MAND2"}},  // one list, though neither needs it
      {appAbsPath, appAbsPath, {"21", "22"}}, {appAdrMandant, appLikeInputFile, {"MAND1", "MAND2"}},
      {appBLDat, appBLDatTarif, {"0100"}},   {appBrellock, appBLDat, {"21", "22"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + "->" + std::to_string(c.out));
    // The list starts as {"old"}, which proves that loading replaces its contents rather than
    // appending.
    std::vector<String> list{u"old"};
    cQELPatchPathes::loadSubPathes(static_cast<TQELPatchPathes>(c.in), static_cast<TQELPatchPathes>(c.out), list);
    EXPECT_EQ(U8(list), c.expected);
  }
  // Each of these pairs must throw EPathInvalid with the exact message. ADD_FAILURE marks a call
  // that returned normally.
  for (auto [in, out] : {std::pair{appOffTarif, appAdrMandant}, {appAdress, appBLDat}, {appBLDatTarif, appOff}}) {
    std::vector<String> list;
    try {
      cQELPatchPathes::loadSubPathes(in, out, list);
      ADD_FAILURE() << in << "->" << out;
    } catch (const EPathInvalid& e) {
      EXPECT_EQ(e.Message(), u"Der Ausgabepfad ist nicht kompatible mit dem Eingabepfad");
    }
  }
  // The checks above are non-fatal, so this reset is reached and later tests see the default
  // tenant source again.
  cQELPatchPathes::SetTenantSource(nullptr);
}

TEST_F(PatchFiles, TariffYearsAreTheValuesOfTheSectionInKeyOrder) {
  // This adds a second [TarifJahr] section whose values are 07 and 05. The years stay 21 and 22,
  // so only the first section of that name is read.
  inst_.Reload("[TarifJahr]\r\nB=07\r\nA=05\r\n");  // a second section of that name adds nothing
  std::vector<String> years;
  cQELPatchPathes::loadTariffYears(years);
  EXPECT_EQ(U8(years), (std::vector<std::string>{"21", "22"}));
}

// Of 0000, 0100, 0200, ALT.BAK and the file 0300, only 0100 and 0200 come back. The null folder,
// names with an extension and plain files are all dropped, and the rest are sorted.
TEST_F(PatchFiles, CatalogueFoldersAreFoldersWithoutExtensionExceptTheNullFolder) {
  for (const char* name : {"0200", "0100", "0000", "ALT.BAK"})
    std::filesystem::create_directories(inst_.OnC(std::string("DORNAKE/BLDAT/HEIZUNG/Sys/Kat/") + name));
  inst_.Write("DORNAKE/BLDAT/HEIZUNG/Sys/Kat/0300", "a file");
  std::vector<String> folders;
  cQELPatchPathes::loadCatalogueFolders(folders);
  EXPECT_EQ(U8(folders), (std::vector<std::string>{"0100", "0200"}));
}

// ---- Names --------------------------------------------------------------------------

TEST_F(PatchFiles, AWildcardListsTheMatchingFilesByTheirBareNames) {
  // ST*.DAT matches STAMM.DAT and, ignoring case, stueck.dat. ST.TXT fails on the extension and
  // XST.DAT on the prefix. The folder STORDNER.DAT is left out.
  for (const char* name : {"STAMM.DAT", "stueck.dat", "ST.TXT", "XST.DAT"})
    inst_.Write(std::string("DORNAKE/BLDAT/HEIZUNG/") + name, "x");
  std::filesystem::create_directories(inst_.OnC("DORNAKE/BLDAT/HEIZUNG/STORDNER.DAT"));
  // The arguments are input, skip flag, record length 10, binary kind, path type and pattern.
  std::unique_ptr<cPatchFile> file = cPatchFile::getInstance(true, false, 10, aftBin, appBLDat, u"ST*.DAT");
  cPatchFileNames& names = file->GetfileNames();
  EXPECT_EQ(U8(names.fileNames()), (std::vector<std::string>{"STAMM.DAT", "stueck.dat"}));
  EXPECT_EQ(names.GetfileName(), u"STAMM.DAT");
  EXPECT_EQ(names.makeFullFileName(), u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\STAMM.DAT");
  // Each incWorkFile(false) moves to the next match, and past the last one the name is empty.
  // incWorkFile(true) then brings back the last match.
  names.incWorkFile(false);
  EXPECT_EQ(names.makeFullFileName(), u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\stueck.dat");
  names.incWorkFile(false);
  EXPECT_EQ(names.GetfileName(), u"");
  names.incWorkFile(true);
  EXPECT_EQ(names.GetfileName(), u"stueck.dat") << "the last one kept";

  // This gives full names of every match, in lower case. It also leaves the current name empty, so
  // it must not be called mid-walk.
  std::vector<String> all;
  names.getFileNamesOfSubPath(u"22", all);
  EXPECT_EQ(U8(all), (std::vector<std::string>{"c:\\dornake\\bldat\\heizung\\stamm.dat",
                                               "c:\\dornake\\bldat\\heizung\\stueck.dat"}));
  EXPECT_EQ(names.GetfileName(), u"");
}

// A pattern that names a folder keeps it in its matches, whatever the path
// type: an absolute pattern (type 4) opens its files where it looked.
TEST_F(PatchFiles, AWildcardKeepsTheFolderThePatternNames) {
  for (const char* name : {"DATEN/ART.DAT", "DATEN/ARTX.DAT", "DORNAKE/BLDAT/HEIZUNG/SUB/STAMM.DAT", "OFF/SUB/ART.DAT"})
    inst_.Write(name, "x");
  const struct {
    TQELPatchPathes type;
    const char16_t* pattern;
    std::vector<std::string> full;
  } cases[] = {
      {appAbsPath, u"C:\\DATEN\\AR*.DAT", {"C:\\DATEN\\ART.DAT", "C:\\DATEN\\ARTX.DAT"}},
      {appBLDat, u"SUB\\ST*.DAT", {"C:\\DORNAKE\\BLDAT\\HEIZUNG\\SUB\\STAMM.DAT"}},
      {appOff, u"SUB\\A?T.DAT", {"C:\\OFF\\SUB\\ART.DAT"}},
  };
  // For each pattern the loop first walks all matches. It then starts a fresh instance, because
  // the walk used up the current name, and checks that the first match really opens.
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.pattern));
    std::unique_ptr<cPatchFile> file = cPatchFile::getInstance(true, false, 1, aftBin, c.type, c.pattern);
    cPatchFileNames& names = file->GetfileNames();
    std::vector<std::string> full;
    for (; !names.GetfileName().empty(); names.incWorkFile(false)) full.push_back(U8(names.makeFullFileName()));
    EXPECT_EQ(full, c.full);
    file.reset();
    // And the run opens them: the first match is read.
    file = cPatchFile::getInstance(true, false, 1, aftBin, c.type, c.pattern);
    // BoxRecorder catches the message boxes, so a failed open prints its text instead of blocking.
    BoxRecorder boxes;
    EXPECT_TRUE(file->initWorkFile(u"P", u"")) << (boxes.boxes.empty() ? "" : U8(boxes.boxes[0].text));
    EXPECT_TRUE(file->readFirst());
  }
}

TEST_F(PatchFiles, AClonePutsItsNameBesideTheCurrentFileAndNeverBecomesTheInput) {
  // Creating an input makes it the class's current input file. The second argument is the skip
  // flag that the clone copies.
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, true, 10, aftBin, appOff, u"SUB\\A.DAT");
  ASSERT_EQ(cPatchFile::currentInputFile(), input.get());
  {
    // The clone takes over the folder part (SUB\) of the original's set name, along with its input
    // and skip flags. Even so, it never replaces the current input, and freeing it leaves that
    // input in place.
    std::unique_ptr<cPatchFile> clone = input->getCloneWithName(u"TMP.DAT");
    EXPECT_EQ(clone->GetfileNames().getSetFileName(), u"SUB\\TMP.DAT");
    EXPECT_EQ(clone->makeFullFileName(), u"C:\\OFF\\SUB\\TMP.DAT");
    EXPECT_TRUE(clone->isInputFile());
    EXPECT_TRUE(clone->skipIfInpFileDoesntExist());
    EXPECT_EQ(cPatchFile::currentInputFile(), input.get());
  }
  EXPECT_EQ(cPatchFile::currentInputFile(), input.get()) << "freeing the clone leaves the input";
  // A set name without a folder gives a bare clone name. The current input then follows the newest
  // input created, and freeing it clears the pointer (null) instead of falling back to the earlier
  // input.
  std::unique_ptr<cPatchFile> plain = cPatchFile::getInstance(true, false, 10, aftBin, appOff, u"B.DAT");
  EXPECT_EQ(plain->getCloneWithName(u"TMP.DAT")->GetfileNames().getSetFileName(), u"TMP.DAT");
  plain.reset();
  EXPECT_EQ(cPatchFile::currentInputFile(), nullptr);
}

TEST_F(PatchFiles, AnUnknownFileKindStopsTheItemNamingTheFileSpecification) {
  try {
    // Kind 3 is not a known file kind. The message repeats the file specification, its numbers
    // included. Kind -1 is refused for an output as well.
    cPatchFile::getInstance(true, false, 0, 3, appOff, u"ARTIKEL.DAT");
    ADD_FAILURE() << "no exception";
  } catch (const EQELPatch& e) {
    EXPECT_EQ(e.Message(), u"Unbekannte Dateiart 3 in ARTIKEL.DAT,0,3,0");
  }
  EXPECT_THROW(cPatchFile::getInstance(false, false, 0, -1, appOff, u"X"), EQELPatch);
}

// ---- Opening ----------------------------------------------------------------------------

TEST_F(PatchFiles, AMissingInputWithTheSkipFlagIsNeitherOpenedNorReported) {
  // Another file in OFF makes the folder exist, so the open fails with code 2 on the missing file
  // itself.
  inst_.Write("OFF/ANDERE.DAT", "");  // the folder exists: the file is missing (2)
  BoxRecorder boxes;
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, true, 10, aftBin, appOff, u"FEHLT.DAT");
  // With the skip flag set, a missing input simply returns false: no box and no failure line.
  EXPECT_FALSE(input->initWorkFile(u"P1", u"22"));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(inst_.FailureLines().empty());

  // Without the flag, the same miss throws QEL_Exception and writes one failure line. That line
  // holds the item name, the message and code 2, in the ANSI code page, and one box starting
  // "Patch failed!" appears.
  std::unique_ptr<cPatchFile> strict = cPatchFile::getInstance(true, false, 10, aftBin, appOff, u"FEHLT.DAT");
  try {
    strict->initWorkFile(u"P1", u"22");
    ADD_FAILURE() << "no exception";
  } catch (const QEL_Exception& e) {
    EXPECT_EQ(e.Message(), U("cPatchFile.openWorkFile: Kann Datei nicht öffnen: C:\\OFF\\FEHLT.DAT"));
  }
  ASSERT_EQ(inst_.FailureLines().size(), 1u);
  const std::string expected =
      patchtest::Ansi("P1 cPatchFile.openWorkFile: Kann Datei nicht öffnen: C:\\OFF\\FEHLT.DAT 2 ");
  // rfind(expected, 0) == 0 is a prefix check, so whatever follows the code is not compared.
  EXPECT_EQ(inst_.FailureLines()[0].rfind(expected, 0), 0u) << AnsiToUtf8(inst_.FailureLines()[0]);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes.empty() || boxes.boxes[0].text.find(u"Patch failed!") == 0);
}

// A binary file with record length 0 cannot be opened. The open throws and logs, and the buffer
// stays null.
TEST_F(PatchFiles, ASequentialFileWithoutRecordLengthIsRefusedAtOpening) {
  BoxRecorder boxes;
  inst_.Write("OFF/SEQ.DAT", Records(3, 10));
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 0, aftBin, appOff, u"SEQ.DAT");
  EXPECT_THROW(input->initWorkFile(u"P2", u""), QEL_Exception);
  ASSERT_EQ(inst_.FailureLines().size(), 1u);
  EXPECT_NE(inst_.FailureLines()[0].find("Kann Datei nicht"), std::string::npos);
  EXPECT_EQ(input->getBuffer(), nullptr);
}

TEST_F(PatchFiles, AnInputPerTariffYearAndAnOutputThatFollowsItRewriteInPlace) {
  inst_.Write("OFF/21/SEQ.DAT", Records(3, 10, 'a'));
  inst_.Write("OFF/22/SEQ.DAT", Records(2, 10, 'k'));
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 10, aftBin, appOffTarif, u"SEQ.DAT");
  std::unique_ptr<cPatchFile> output = cPatchFile::getInstance(false, false, 10, aftBin, appLikeInputFile, u"");
  // Before anything is opened, the following output already names the input's file for the current
  // tariff year (22).
  EXPECT_EQ(output->makeFullFileName(), u"C:\\OFF\\22\\SEQ.DAT") << "the input's current file";

  std::vector<String> years;
  // An output of appLikeInputFile takes over the input's years, 21 and 22.
  cQELPatchPathes::loadSubPathes(appOffTarif, appLikeInputFile, years);
  std::vector<std::string> visited;
  for (const String& year : years) {
    ASSERT_TRUE(input->initWorkFile(u"P3", year));
    // The output is opened for the same year right after its input, so both work on the same file
    // and the writes land in place.
    ASSERT_TRUE(output->initWorkFile(u"P3", year)) << "opened with its input";
    visited.push_back(U8(output->makeFullFileName()));
    for (bool ok = input->readFirst(); ok; ok = input->readNext()) {
      output->copyBuffer(*input);
      // Subtracting 32 turns a lower-case ASCII letter into upper case: 'a' (97) becomes 'A' (65).
      for (int i = 0; i < output->getRecLength(); ++i) output->getBuffer()[i] -= 32;  // upper case
      output->writeRec(u"P3");
    }
  }
  // Both files are freed before the bytes are read back from disk.
  input->freeDBFile();
  output->freeDBFile();
  EXPECT_EQ(visited, (std::vector<std::string>{"C:\\OFF\\21\\SEQ.DAT", "C:\\OFF\\22\\SEQ.DAT"}));
  EXPECT_EQ(ReadFileBytes(inst_.OnC("OFF/21/SEQ.DAT")), Records(3, 10, 'A'));
  EXPECT_EQ(ReadFileBytes(inst_.OnC("OFF/22/SEQ.DAT")), Records(2, 10, 'K'));
}

TEST_F(PatchFiles, TheFollowingOutputMovesOnWithTheInputsWildcardFiles) {
  inst_.Write("OFF/T1.DAT", Records(1, 4, 'a'));
  inst_.Write("OFF/T2.DAT", Records(1, 4, 'x'));
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 4, aftBin, appOff, u"T?.DAT");
  std::unique_ptr<cPatchFile> output = cPatchFile::getInstance(false, false, 4, aftBin, appLikeInputFile, u"");
  ASSERT_TRUE(input->initWorkFile(u"P4", u"22"));
  ASSERT_TRUE(output->initWorkFile(u"P4", u"22"));
  EXPECT_EQ(output->getDBFile()->FileName(), u"C:\\OFF\\T1.DAT");
  // The input moves its names forward. The output, passed true, reopens on the input's new file
  // without moving the shared names again, so the index stays at 1.
  ASSERT_TRUE(input->incWorkFile(u"P4", false));
  ASSERT_TRUE(output->incWorkFile(u"P4", true));
  EXPECT_EQ(output->getDBFile()->FileName(), u"C:\\OFF\\T2.DAT");
  EXPECT_EQ(input->GetfileNames().fileNameIdx(), 1) << "the output did not move the names again";
  ASSERT_TRUE(input->readFirst());
  EXPECT_EQ(RecordOf(*input), "xxxx");
  // T?.DAT has only two matches, so a third move fails.
  EXPECT_FALSE(input->incWorkFile(u"P4", false));
  // Without an input, the output names what it follows as unknown.
  input.reset();
  EXPECT_EQ(output->makeFullFileName(), u"%UNKNOWN INPUT FILE%");
}

TEST_F(PatchFiles, TextFilesAreReadLineByLine) {
  inst_.Write("OFF/LISTE.TXT", "eins\r\nzwei\n");
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 0, aftText, appOff, u"LISTE.TXT");
  ASSERT_TRUE(input->initWorkFile(u"P5", u""));
  // Text files get a record length of 255 even when 0 was passed.
  EXPECT_EQ(input->getRecLength(), 255);
  std::vector<std::string> lines;
  // Lines ending in CRLF and in LF are both split. The buffer can be read as a C string, so each
  // line ends at its text, without the line ending.
  for (bool ok = input->readFirst(); ok; ok = input->readNext())
    lines.push_back(reinterpret_cast<const char*>(input->getBuffer()));
  EXPECT_EQ(lines, (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(PatchFiles, ANewSetNameTellsTheFileAndTheOutputsThatFollowIt) {
  // The subclass counts each fileChanged call, to show who is told when a set name changes.
  struct Counting : cPatchFile {
    Counting(bool input, TQELPatchPathes type) : cPatchFile(input, false, type, u"A.DAT") {}
    void fileChanged() override { ++changes; }
    int changes = 0;
  };
  // No call here ties follower to input. The notice reaches it through state that cPatchFile
  // holds, so every appLikeInputFile output hears of the input's new name, while other (type
  // appOff) does not.
  Counting input(true, appOff), follower(false, appLikeInputFile), other(false, appOff);
  input.setSetFileName(u"A.DAT");
  EXPECT_EQ(input.changes, 0) << "the same name changes nothing";
  input.setSetFileName(u"B.DAT");
  EXPECT_EQ(input.changes, 1);
  EXPECT_EQ(follower.changes, 1);
  EXPECT_EQ(other.changes, 0);
  // A follower ignores a name of its own and keeps reporting the input's B.DAT.
  follower.setSetFileName(u"C.DAT");
  EXPECT_EQ(follower.GetfileNames().getSetFileName(), u"B.DAT") << "a follower has no name of its own";
}

// ---- Save copies ---------------------------------------------------------------------------

class PatchSaveCopies : public PatchFiles {
 protected:
  void SetUp() override {
    // The save clock hands out the queued times in clock_ first, then now_ for good. The clock is
    // static, so TearDown must reset it.
    cPatchFile::SetSaveClock([this] { return clock_.empty() ? now_ : TakeTime(); });
  }
  void TearDown() override { cPatchFile::SetSaveClock(nullptr); }
  // Takes the oldest queued time.
  TDateTime TakeTime() {
    const TDateTime t = clock_.front();
    clock_.erase(clock_.begin());
    return t;
  }
  // Everything but the milliseconds is fixed. Since the milliseconds end the stamp, At(124) gives
  // a name ending 090500124.
  static TDateTime At(int ms) { return EncodeDateTime({2026, 12, 11, 9, 5, 0, ms}); }

  BoxRecorder boxes_;
  TDateTime now_ = At(123);
  std::vector<TDateTime> clock_;
};

TEST_F(PatchSaveCopies, DataFileAndIndexAreCopiedUnderTheStampAndListedInTheOverview) {
  inst_.Write("OFF/21/ARTIKEL.DAT", "data");
  inst_.Write("OFF/21/ARTIKEL.idx", "index");
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 4, aftBin, appOffTarif, u"ARTIKEL.DAT");
  // Setting sub path 21 picks the year folder, so the copies go into OFF/21/PATCHSAVE.
  input->GetfileNames().setWorkSubPath(u"P17", u"21", false);
  ASSERT_TRUE(input->createSaveFile(u"P17", appOffTarif)) << (boxes_.boxes.empty() ? "" : U8(boxes_.boxes[0].text));
  const std::string save = inst_.OnC("OFF/21/PATCHSAVE/");
  EXPECT_EQ(ReadFileBytes(save + "P17_20261211_090500123_ARTIKEL.DAT"), "data");
  EXPECT_EQ(ReadFileBytes(save + "P17_20261211_090500123_ARTIKEL.idx"), "index");
  EXPECT_EQ(ReadFileBytes(save + "FileNameOverview.txt"),
            "P17_20261211_090500123_ARTIKEL.DAT=C:\\OFF\\21\\ARTIKEL.DAT\r\n"
            "P17_20261211_090500123_ARTIKEL.idx=C:\\OFF\\21\\ARTIKEL.idx\r\n");

  // Saved again: the taken stamp is passed by; the overview grows.
  clock_ = {At(123), At(123), At(124)};
  ASSERT_TRUE(input->createSaveFile(u"P17", appOffTarif));
  EXPECT_EQ(ReadFileBytes(save + "P17_20261211_090500124_ARTIKEL.DAT"), "data");
  EXPECT_NE(ReadFileBytes(save + "FileNameOverview.txt").find("124_ARTIKEL.idx=C:\\OFF\\21\\ARTIKEL.idx\r\n"),
            std::string::npos);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Without an .idx beside it, only the data file is copied and listed.
TEST_F(PatchSaveCopies, TheIndexAloneIsCopiedWhenItIsThere) {
  inst_.Write("OFF/ARTIKEL.DAT", "data");
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 4, aftBin, appOff, u"ARTIKEL.DAT");
  ASSERT_TRUE(input->createSaveFile(u"P1", appOff));
  EXPECT_EQ(ReadFileBytes(inst_.OnC("OFF/PATCHSAVE/FileNameOverview.txt")),
            "P1_20261211_090500123_ARTIKEL.DAT=C:\\OFF\\ARTIKEL.DAT\r\n");
}

// There are three failures, each logged and shown in a box. The first has no file to copy. The
// second has a bare appAbsPath name with no folder to save into. The third has SPERRE, a plain
// file, where the PATCHSAVE folder would have to be made.
TEST_F(PatchSaveCopies, NothingToCopyOrNoFolderIsReportedAndFails) {
  std::unique_ptr<cPatchFile> missing = cPatchFile::getInstance(true, false, 4, aftBin, appOff, u"FEHLT.DAT");
  EXPECT_FALSE(missing->createSaveFile(u"P2", appOff));
  std::unique_ptr<cPatchFile> bare = cPatchFile::getInstance(true, false, 4, aftBin, appAbsPath, u"OHNE.DAT");
  EXPECT_FALSE(bare->createSaveFile(u"P2", appAbsPath));
  inst_.Write("OFF/X.DAT", "x");
  inst_.Write("OFF/SPERRE", "a file where a folder is wanted");
  std::unique_ptr<cPatchFile> blocked =
      cPatchFile::getInstance(true, false, 4, aftBin, appAbsPath, U("C:\\OFF\\SPERRE\\X.DAT"));
  EXPECT_FALSE(blocked->createSaveFile(u"P2", appAbsPath));

  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("P2 cPatchFile.createSaveFile: Keine Dateien zum Sichern gefunden: C:\\OFF\\FEHLT.DAT ", 0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("P2 cPatchFileNames.makeSaveDirName: SaveDirName ist leer ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(
                "P2 cPatchFileNames.makeSaveDirName: SaveDir konnte nicht erzeugt werden: C:\\OFF\\SPERRE\\PATCHSAVE ",
                0),
            0u)
      << lines[2];
  EXPECT_EQ(boxes_.boxes.size(), 3u);
}

// Root saves the files of a folder the installation's group may write,
// where a member put links at the file, at the overview and at the save
// folder itself, each aimed at root's own outside: nothing of root's is
// copied in, written or made; each save fails and says why.
TEST_F(PatchSaveCopies, AMembersLinksLeadNoCopyOrOverviewOutside) {
  // Links owned by another user can only be set up by root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root (links of another user)";
  // These fixed ids stand for the installation's user, a group member and their group.
  constexpr uid_t kSite = 41301, kMember = 41302;
  constexpr gid_t kGroup = 41310;
  qeltest::ScopedSiteUser site(kSite);
  qeltest::TempDir outside;
  const std::string secret = outside.file("secret");
  qeltest::WriteFileBytes(secret, "root's own bytes");
  ::chmod(secret.c_str(), 0600);
  const std::string vault = outside.file("vault");
  std::filesystem::create_directory(vault);
  ::chmod(vault.c_str(), 0700);
  const std::string off = inst_.OnC("OFF");
  std::filesystem::create_directories(off);
  // OFF is owned by root but writable by the group, with setgid (02770), so a member could put
  // links into it.
  ASSERT_EQ(::chown(off.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(off.c_str(), 02770), 0);
  // This replaces whatever is at the path with a symlink owned by the member. remove_all clears a
  // folder standing there too.
  auto plant = [&](const std::string& target, const std::string& at) {
    std::filesystem::remove_all(at);
    std::filesystem::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), kMember, kGroup), 0);
  };
  // Root's bytes copied into the group's folder.
  auto leaks = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(off))
      if (std::filesystem::is_regular_file(entry.symlink_status()) &&
          ReadFileBytes(entry.path().string()).find("root's own") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  };
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 4, aftBin, appOff, u"ARTIKEL.DAT");

  // Without the links the save works in the group's folder.
  inst_.Write("OFF/ARTIKEL.DAT", "data");
  inst_.Write("OFF/ARTIKEL.idx", "index");
  // First, with no links present, the save has to succeed. Each refusal that follows is then due
  // to its link.
  ASSERT_TRUE(input->createSaveFile(u"P0", appOff)) << ::testing::PrintToString(inst_.FailureLines());

  // A link at the file: not copied.
  plant(secret, off + "/ARTIKEL.DAT");
  EXPECT_FALSE(input->createSaveFile(u"P1", appOff));
  EXPECT_EQ(leaks(), std::vector<std::string>{});
  // A link at the overview: not written through.
  std::filesystem::remove(off + "/ARTIKEL.DAT");
  inst_.Write("OFF/ARTIKEL.DAT", "data");
  const std::string save = off + "/PATCHSAVE";
  // The save folder made by the first save is given the group's mode, so a member could write the
  // overview link into it.
  ASSERT_EQ(::chmod(save.c_str(), 02770), 0);  // as made under the group's umask
  plant(secret, save + "/FileNameOverview.txt");
  EXPECT_FALSE(input->createSaveFile(u"P2", appOff));
  // A link at the save folder: nothing made in the folder it names.
  plant(vault, save);
  EXPECT_FALSE(input->createSaveFile(u"P3", appOff));

  // At the end, root's file is unchanged, nothing was made in vault and no copy leaked. There is
  // one failure line per refused save.
  EXPECT_EQ(ReadFileBytes(secret), "root's own bytes");
  EXPECT_TRUE(std::filesystem::is_empty(vault));
  EXPECT_EQ(leaks(), std::vector<std::string>{});
  EXPECT_EQ(inst_.FailureLines().size(), 3u) << "each refusal says why: " << ::testing::PrintToString(inst_.FailureLines());
}

TEST_F(PatchSaveCopies, TheSaveFolderFollowsTheSavePathType) {
  inst_.Write("OFF/22/ARTIKEL.DAT", "data");
  std::unique_ptr<cPatchFile> input = cPatchFile::getInstance(true, false, 4, aftBin, appCurOffTarif, u"ARTIKEL.DAT");
  // The save folder comes from the save path type, not from the file's own type. appOffTarif uses
  // the current year, 22.
  EXPECT_EQ(input->GetfileNames().makeSaveDirName(appBrellock), u"C:\\PROG\\PATCHSAVE");
  EXPECT_EQ(input->GetfileNames().makeSaveDirName(appOffTarif), u"C:\\OFF\\22\\PATCHSAVE");
  // A save under appBrellock goes to PROG/PATCHSAVE, yet the overview still names the source in
  // OFF\22.
  ASSERT_TRUE(input->createSaveFile(u"P3", appBrellock));
  EXPECT_EQ(ReadFileBytes(inst_.OnC("PROG/PATCHSAVE/FileNameOverview.txt")),
            "P3_20261211_090500123_ARTIKEL.DAT=C:\\OFF\\22\\ARTIKEL.DAT\r\n");
}

}  // namespace

// The shared library libTarnwick.so: exactly its exports, loaded by path
// from the program folder and called through tarnwick-call (a host
// without Qt of its own), unloaded again; the engine it binds at first use;
// and the export frame that lets no exception out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "core/base/Exception.h"
#include "dataset/engine/VornixEntries.h"
#include "include/tarnwick_exports.h"
#include "installer/frame/EngineUse.h"
#include "installer/frame/ExportFrame.h"
#include "tests/installer/support/installer_installation.h"
#include "tests/testsupport/export_names.h"
#include "tests/testsupport/fresh_process.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"

namespace {

namespace fs = std::filesystem;
using qeltest::InstallerInstallation;
using qeltest::PeerProcess;

// The library path comes from the program folder the build defines, so the test loads exactly the
// shipped file.
const std::string kLibrary = std::string(QEL_PROGRAM_FOLDER) + "/libTarnwick.so";
const std::string kHarness = QEL_TARNWICK_CALL;  // the administrator's tool, tarnwick-call

TEST(TarnwickLibrary, DefinesExactlyTheDeclaredExports) {
  std::set<std::string> declared;
// QEL_TARNWICK_EXPORTS invokes the given macro once per declared export, turning the declaration
// list into a set of 54 names.
#define QEL_DECLARED(name) declared.insert(#name);
  QEL_TARNWICK_EXPORTS(QEL_DECLARED)
#undef QEL_DECLARED
  ASSERT_EQ(declared.size(), 54u);
  // The library's defined dynamic symbols must equal the declared set exactly: no extra symbol and
  // none missing.
  EXPECT_EQ(qeltest::DefinedDynamicSymbols(kLibrary), declared);
  for (const char* name : {"QELSetupUseWndHnd", "QELSetupGetAdressMandanten", "QELSetupVorxLockExklExt",
                           "QELGetAlreadyInstalledCaps", "QELSetupInstallQELServiceExt", "QELSetupIsRegisteredAsDefApp"})
    EXPECT_TRUE(declared.count(name)) << name;
}

TEST(TarnwickLibrary, LiesBesideTheEngineInTheProgramFolder) {
  EXPECT_TRUE(fs::is_regular_file(kLibrary));
  EXPECT_TRUE(fs::is_regular_file(std::string(QEL_PROGRAM_FOLDER) + "/libVORNIX32.so"));
}

TEST(TarnwickLibrary, AScriptThroughTheHarness) {
  InstallerInstallation inst;
  inst.Write("DORNAKE/BRELLOCK/KOVRA.EXE", "MZ");
  inst.Write("FULL/INSIDE.TXT", "x");
  inst.Write("SRC/A.TXT", "a");
  inst.Write("DST/A.TXT", "old");
  // The harness runs as a separate process with the library path; each Ask sends one line "Name
  // type:value ..." and returns "OK <result>" or "ERR <reason>".
  PeerProcess harness(kHarness, {kLibrary});
  EXPECT_EQ(harness.Ask("QELSetupUseWndHnd h:0"), "OK 0");
  // Program type 2 and year 22 on an installation where KOVRA.EXE already sits in the program
  // folder, which the next answers treat as an update.
  EXPECT_EQ(harness.Ask("QELSetupInitializeExt u8:2 s8:22"), "OK 1");
  EXPECT_EQ(harness.Ask("QELSetupIsUpdate"), "OK 1");
  EXPECT_EQ(harness.Ask("QELSetupGetInstalledProgType"), "OK 2");
  EXPECT_EQ(harness.Ask("QELSetupGetAllTarifJahreExt u8:1"), "OK ") << "dropped on the update";
  EXPECT_EQ(harness.Ask("QELSetupGetProgPath"), "OK C:\\DORNAKE\\BRELLOCK");
  EXPECT_EQ(harness.Ask("QELSetupMakeStrPath s8:C:\\B\xC3\xBC" "cher%20alt s8:\\X"), "OK C:\\B\xC3\xBC" "cher%20alt\\X")
      << "Windows-1252 across the boundary";

  // Each Add call answers the new queue length, 1 through 5.
  EXPECT_EQ(harness.Ask("QELSetupAddEraseFileAction s16:C:\\MISSING.TXT u8:0"), "OK 1");
  EXPECT_EQ(harness.Ask("QELSetupAddCopyFileAction s16:C:\\SRC\\A.TXT u8:0 u8:3 u8:0 s16:C:\\DST"), "OK 2");
  EXPECT_EQ(harness.Ask("QELSetupAddEraseDirectoryAction s16:C:\\FULL u8:0"), "OK 3");
  EXPECT_EQ(harness.Ask("QELSetupAddCreateDirectoryAction s16:C:\\NEW u8:0"), "OK 4");
  EXPECT_EQ(harness.Ask("QELSetupAddEraseFileAction s16:C:\\SRC\\A.TXT u8:1"), "OK 5");
  // Seven steps for five queued actions: the answers past the last action stay at 3.
  for (const char* answer : {"OK 0", "OK 2", "OK 5", "OK 0", "OK 0", "OK 3", "OK 3"})
    EXPECT_EQ(harness.Ask("QELSetupExecNextAction"), answer);
  // After the reset neither NEW nor SRC/A.TXT exists.
  EXPECT_EQ(harness.Ask("QELSetupResetExecAction"), "OK 5");
  EXPECT_FALSE(inst.Exists("NEW"));
  EXPECT_FALSE(inst.Exists("SRC/A.TXT"));

  // The queue starts again from its first action; the window then runs the remaining four and
  // answers 5, and a second call on the emptied queue answers 4.
  EXPECT_EQ(harness.Ask("QELSetupExecNextAction"), "OK 0");
  EXPECT_EQ(harness.Ask("QELSetupExecActionsWithProgressDlg"), "OK 5") << "the rest behind the window";
  EXPECT_EQ(harness.Ask("QELSetupExecActionsWithProgressDlg"), "OK 4") << "emptied";
}

TEST(TarnwickLibrary, TheHarnessChecksCallsAgainstTheDeclarations) {
  InstallerInstallation inst;
  PeerProcess harness(kHarness, {kLibrary});
  // The harness checks argument count, type and range against the declarations before it calls
  // anything.
  EXPECT_EQ(harness.Ask("QELSetupInitializeExt u8:5"), "ERR QELSetupInitializeExt takes 2 arguments: u8 s8");
  EXPECT_EQ(harness.Ask("QELSetupInitializeExt i32:5 s8:22"),
            "ERR argument 1 of QELSetupInitializeExt is u8, not i32");
  EXPECT_EQ(harness.Ask("QELSetupInitializeExt u8:256 s8:22"),
            "ERR argument 1 of QELSetupInitializeExt: \"u8:256\" is no u8");
  EXPECT_EQ(harness.Ask("QELSetupAddEraseFileAction s8:C:\\X u8:0"),
            "ERR argument 1 of QELSetupAddEraseFileAction is s16, not s8");
  EXPECT_EQ(harness.Ask("QELSetupMakeStrPath s8:%E2%82%AC s8:%41"), "OK \xE2\x82\xAC\\A") << "the euro sign is in 1252";
  EXPECT_EQ(harness.Ask("QELSetupMakeStrPath s8:%E2%86%92 s8"),
            "ERR argument 1 of QELSetupMakeStrPath: \"s8:%E2%86%92\" is no s8")
      << "an arrow is not";
  // A bare s8 with no value passes a null pointer.
  EXPECT_EQ(harness.Ask("QELSetupInitializeExt u8:5 s8"), "OK 1") << "a null text";
  EXPECT_EQ(harness.Ask("QELSetupVorxGetHandle i32:1"), "ERR QELSetupVorxGetHandle takes 0 arguments: no arguments");
  EXPECT_EQ(harness.Ask("IdxOpen i32:1"), "ERR IdxOpen is no export of the installer library");
  // Lines starting with # are echoed unchanged.
  EXPECT_EQ(harness.Ask("# a comment"), "# a comment");
}

// A host where no display answers (none named, or one nobody serves): the
// queue runs without window, its box goes to stderr once as
// "<program>: <caption>: <text>".
TEST(TarnwickLibrary, AHostWithoutADisplayThatAnswersRunsTheQueueWithoutWindow) {
  // No DISPLAY at all, and a DISPLAY that names a display nobody serves.
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    InstallerInstallation inst;
    inst.Write("FULL/INSIDE.TXT", "x");
    qeltest::TempDir scratch;
    // Unsetting QT_QPA_PLATFORM and WAYLAND_DISPLAY leaves Qt no other platform to reach; the
    // scoped objects restore all three variables when the pass ends.
    qeltest::ScopedEnvironment platform("QT_QPA_PLATFORM", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        x("DISPLAY", display.empty() ? nullptr : &display);
    PeerProcess harness(kHarness, {kLibrary});
    // The boxes command sends the harness's box output to this file.
    ASSERT_EQ(harness.Ask("boxes " + scratch.file("stderr")), "OK");
    EXPECT_EQ(harness.Ask("QELSetupAddCreateDirectoryAction s16:C:\\MADE u8:0"), "OK 1");
    EXPECT_EQ(harness.Ask("QELSetupAddEraseDirectoryAction s16:C:\\FULL u8:0"), "OK 2");
    EXPECT_EQ(harness.Ask("QELSetupExecActionsWithProgressDlg"), "OK 5") << "the box answered on stderr";
    EXPECT_TRUE(inst.Exists("MADE"));
    const std::string boxes = qeltest::ReadFileBytes(scratch.file("stderr"));
    // rfind with position 0 only matches at the start, so the output must begin with this line.
    EXPECT_EQ(boxes.rfind("tarnwick-call: Classname: cSetupEraseDir\r\n", 0), 0u) << boxes;
    // A second search starting past the first hit finds no further Classname: the box was printed
    // once.
    EXPECT_EQ(boxes.find("Classname", boxes.find("Classname") + 1), std::string::npos) << "once: " << boxes;
    EXPECT_NE(boxes.find("Name: " + inst.OnC("FULL") + "\n"), std::string::npos) << boxes;
  }
}

TEST(TarnwickLibrary, UnloadsAfterShowingItsWindowInAHostWithoutQt) {
  InstallerInstallation inst;
  // The helper loads the library by path, has it create UNLOAD while showing its window, unloads
  // it and reports back.
  PeerProcess host(std::string(QEL_TEST_HELPER_DIR) + "/tarnwick_unload", {kLibrary, inst.OnC("UNLOAD")});
  EXPECT_EQ(host.Receive(), "3 unloaded");
  EXPECT_TRUE(inst.Exists("UNLOAD"));
}

TEST(TarnwickLibrary, AHostThatEndsWithTheLibraryLoadedEndsCleanly) {
  InstallerInstallation inst;
  // The keep argument makes the helper exit with the library still loaded; exit code 0 means the
  // process ended without a crash.
  EXPECT_EQ(qeltest::RunQuiet({std::string(QEL_TEST_HELPER_DIR) + "/tarnwick_unload", kLibrary, inst.OnC("KEPT"),
                               "keep"}),
            0)
      << "the QApplication the library made goes before Qt's own objects";
  EXPECT_TRUE(inst.Exists("KEPT"));
}

// The first use is once per process: checked in a fresh one.
TEST(TarnwickEngine, BoundFromTheFolderOfTheLibraryAtFirstUse) {
  // Runs in a new process so an engine bound by another test cannot hide the first-use path.
  qeltest::ExpectInFreshProcess([] {
    EXPECT_FALSE(tarnwick::EnsureEngineBound()) << "no engine beside the test program";
    // While no engine is bound, the entry answers this fixed value.
    EXPECT_EQ(vorx::InitIdxForProcess(55443322, "lock.dat", -1), -120) << "the binding's fixed result";
    // Binding explicitly from the program folder fills the entries and records the path of
    // libVORNIX32.so.
    EXPECT_TRUE(tarnwick::BindEngineFrom(QEL_PROGRAM_FOLDER));
    EXPECT_TRUE(vorx::IsEntryFilled("IdxOpen"));
    EXPECT_EQ(fs::path(vorx::EngineLibraryPath()).filename(), "libVORNIX32.so");
    EXPECT_TRUE(tarnwick::EnsureEngineBound()) << "bound once, kept";
  });
}

TEST(ExportFrame, NothingLeavesAnExport) {
  tarnwick::TextResult text;
  // Guard returns the given fallback 7 both for a library Exception and for a thrown int;
  // GuardText returns an empty string on a throw; GuardProc swallows even bad_alloc.
  EXPECT_EQ(tarnwick::Guard("X", 7, []() -> int { throw Exception(u"broken"); }), 7);
  EXPECT_EQ(tarnwick::Guard("X", 7, []() -> int { throw 42; }), 7);
  EXPECT_STREQ(tarnwick::GuardText("X", text, []() -> String { throw std::runtime_error("x"); }), "");
  EXPECT_STREQ(tarnwick::GuardText("X", text, [] { return String(u"\u00FC\u20AC\u2192"); }), "\xFC\x80?")
      << "Windows-1252, \"?\" for what it cannot hold";
  EXPECT_NO_THROW(tarnwick::GuardProc("X", [] { throw std::bad_alloc(); }));

  InstallerInstallation inst;
  inst.MainIni("[GHSTFAK]\r\nK=1\r\n");
  // A key containing "=" cannot be stored; the call returns without throwing and the ini stays
  // unchanged.
  EXPECT_NO_THROW(QELSetupSetAutoRegisterExt("A=B", 1)) << "a key the ini file cannot hold";
  EXPECT_EQ(inst.MainIniText(), "[GHSTFAK]\r\nK=1\r\n");
}

}  // namespace

// The self-update run whole: the built menu finds a newer menu in its update
// folder, starts the updater Tolvane from the package and ends; Tolvane
// waits for it, unpacks the package over the menu's folder and starts the
// package's menu (a stub recording how it was started).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/update/cUplifter.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/process.h"
#include "updater/update_journal.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/menu/loader/support/test_servers.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

const std::string kRecorder = QEL_ARG_RECORDER;
const std::string kProgramFolder = std::string(QEL_BUILD_DIR) + "/program";

// The journal of an update of the program folder, in its "TMPUpdate".
std::string JournalOf(const std::string& prog) {
  return prog + "/TMPUpdate/" + platform::UpdateJournal::FileNameFor(prog);
}

TEST(MenuUpdateProgram, TheMenuHandsOverToTolvaneWhichRestartsTheNewMenuWithEveryParameter) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  const std::string prog = dir.file("QEL Menu");
  ASSERT_TRUE(platform::ForceDirectories(prog + "/Kelmor"));
  // Copies of the built programs without their debug information (a tenth
  // of the size: the package is made, read and checked quicker).
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/Tolvane", dir.file("Tolvane")}),
            0);
  const std::string oldMenu = qeltest::ReadFileBytes(prog + "/menu");
  // The built menu carries 1.0.0.0; the package 1.0.0.1.
  ASSERT_TRUE(qeltest::WriteZipStored(dir.file("p.zip"), {{"Bin\\tolvane.EXE", qeltest::ReadFileBytes(dir.file("Tolvane"))},
                                                    {"menu", qeltest::ReadFileBytes(kRecorder)},
                                                    {"NEWS/QELNEWS.TXT", "Neu"}}));
  const std::string package = qeltest::ReadFileBytes(dir.file("p.zip"));
  qeltest::WriteFileBytes(prog + "/Kelmor/MENUUPD.ZIP", package);
  qeltest::WriteFileBytes(prog + "/Kelmor/FILELIST.TXT", "[FileList]\r\nMENUUPD.ZIP=2311,menu.exe," +
                                                             std::to_string(package.size()) +
                                                             ",0,01.02.2026 10:00:00,1.0.0.1\r\n");
  const std::string record = dir.file("record");
  platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record);

  platform::ProcessId menu = 0;
  ASSERT_TRUE(platform::StartProcess(prog + "/menu", {"G:\\", "vorschlagCheckFileName=a b.txt", "fileSystem=local"},
                                     dir.path(), &menu));
  uint32_t code = 99;
  ASSERT_TRUE(platform::WaitForProcess(menu, 30000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(qeltest::AwaitArgRecord(record),
            (std::vector<std::string>{prog, "G:\\", "vorschlagCheckFileName=a b.txt", "fileSystem=local", "doUpdate=0"}));
  platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/menu"), qeltest::ReadFileBytes(kRecorder));
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/NEWS/QELNEWS.TXT"), "Neu");
  struct stat st;
  EXPECT_EQ(stat((prog + "/TMPUpdate/Tolvane").c_str(), &st), 0);
  EXPECT_NE(stat((prog + "/TMPUpdate/MENUUPD.ZIP").c_str(), &st), 0);  // Tolvane deleted it
  EXPECT_NE(oldMenu, qeltest::ReadFileBytes(prog + "/menu"));
}

TEST(MenuUpdateProgram, TheMenuCompletesAnUpdateThatTolvaneLeftHalfDone) {
  // Tolvane was killed after its first rename: lib1.so is new, lib2.so and
  // NEWS/QELNEWS.TXT are staged, the journal says they were complete.
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  const std::string prog = dir.file("QEL Menu");
  ASSERT_TRUE(platform::ForceDirectories(prog + "/TMPUpdate"));
  ASSERT_TRUE(platform::ForceDirectories(prog + "/NEWS"));
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  qeltest::WriteFileBytes(prog + "/lib1.so", "new 1");
  qeltest::WriteFileBytes(prog + "/lib2.so", "old 2");
  qeltest::WriteFileBytes(prog + "/.lib2.so.K7Q2ZX", "new 2");
  qeltest::WriteFileBytes(prog + "/NEWS/QELNEWS.TXT", "Alt");
  qeltest::WriteFileBytes(prog + "/NEWS/.QELNEWS.TXT.K7Q2ZX", "Neu");
  qeltest::WriteFileBytes(prog + "/TMPUpdate/MENUUPD.ZIP", "the package");
  qeltest::WriteFileBytes(JournalOf(prog),
                          "QEL-Update-Journal 1\npackage\t" + prog + "/TMPUpdate/MENUUPD.ZIP\ndest\t" + prog +
                              "\nsuffix\tK7Q2ZX\nitem\t" + prog + "/lib1.so\nitem\t" + prog + "/lib2.so\nitem\t" +
                              prog + "/NEWS/QELNEWS.TXT\ncommit\n");
  platform::ProcessId menu = 0;
  ASSERT_TRUE(platform::StartProcess(prog + "/menu", {"doUpdate=0", "vorschlagCheck=1", "fileSystem=local"},
                                     dir.path(), &menu));
  uint32_t code = 99;
  ASSERT_TRUE(platform::WaitForProcess(menu, 30000, &code));
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/lib1.so"), "new 1");
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/lib2.so"), "new 2");
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/NEWS/QELNEWS.TXT"), "Neu");
  struct stat st;
  EXPECT_NE(stat((prog + "/.lib2.so.K7Q2ZX").c_str(), &st), 0);
  EXPECT_NE(stat(JournalOf(prog).c_str(), &st), 0);
  EXPECT_NE(stat((prog + "/TMPUpdate/MENUUPD.ZIP").c_str(), &st), 0);
}

// The built menu's start in its suggestion mode (no window, no update
// check), its stderr in the file; waits for its end.
int RunMenuStart(const std::string& prog, const std::string& errors) {
  return qeltest::RunWithStderr({prog + "/menu", "doUpdate=0", "vorschlagCheck=1", "fileSystem=local"}, errors, prog);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Tolvane, updating 26 libraries and the menu, was killed after its third
// move. The next start of the menu runs from the menu's program file (as
// any running menu holds it): it moves the other libraries, cannot move the
// menu, keeps the journal, the staged menu and the package, and says so
// once. Tolvane, which the menu hands over to for the update it still lacks,
// completes the update once the menu has ended.
TEST(MenuUpdateProgram, AStartThatCannotMoveTheRunningMenuKeepsTheUpdateForTolvane) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  const std::string prog = dir.file("QEL Menu");
  const std::string package = prog + "/TMPUpdate/MENUUPD.ZIP";
  ASSERT_TRUE(platform::ForceDirectories(prog + "/TMPUpdate"));
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  const std::string oldMenu = qeltest::ReadFileBytes(prog + "/menu");
  std::string journal =
      "QEL-Update-Journal 1\npackage\t" + package + "\ndest\t" + prog + "\nsuffix\tK7Q2ZX\n";
  std::vector<qeltest::ZipFixtureItem> items;
  auto lib = [&](int i) { return "lib" + std::to_string(i) + ".so"; };
  for (int i = 1; i <= 26; ++i) {
    journal += "item\t" + prog + "/" + lib(i) + "\n";
    items.push_back({lib(i), "new"});
    qeltest::WriteFileBytes(prog + "/" + lib(i), i <= 3 ? "new" : "old");
    if (i > 3) qeltest::WriteFileBytes(prog + "/." + lib(i) + ".K7Q2ZX", "new");
  }
  journal += "item\t" + prog + "/menu\ncommit\n";
  items.push_back({"menu", "the new menu"});
  qeltest::WriteFileBytes(prog + "/.menu.K7Q2ZX", "the new menu");
  ASSERT_TRUE(qeltest::WriteZip(package, items));
  qeltest::WriteFileBytes(JournalOf(prog), journal);
  auto newLibraries = [&] {
    int fresh = 0;
    for (int i = 1; i <= 26; ++i) fresh += qeltest::ReadFileBytes(prog + "/" + lib(i)) == "new";
    return fresh;
  };
  struct stat st;
  const std::string errors = dir.file("errors");

  RunMenuStart(prog, errors);
  const std::string text = qeltest::ReadFileBytes(errors);
  EXPECT_EQ(Occurrences(text, "menu: warning: Das Update von " + prog + " ist nicht vollständig: " + prog +
                                  "/menu kann jetzt nicht ersetzt werden (in Benutzung). Seine neuen Dateien warten "
                                  "neben ihren Zielen; der nächste Start vollendet das Update.\n"),
            1u)
      << text;
  EXPECT_EQ(Occurrences(text, "warning"), 1u) << text;
  EXPECT_EQ(newLibraries(), 26);
  EXPECT_TRUE(qeltest::ReadFileBytes(prog + "/menu") == oldMenu) << "the running menu stays";
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/.menu.K7Q2ZX"), "the new menu");
  EXPECT_EQ(qeltest::ReadFileBytes(JournalOf(prog)), journal);
  EXPECT_EQ(stat(package.c_str(), &st), 0);

  EXPECT_EQ(qeltest::RunWithStderr({kProgramFolder + "/Tolvane", "runas", "zipFile=" + package, "destDir=" + prog},
                                   errors),
            0);
  EXPECT_EQ(qeltest::ReadFileBytes(errors), "");
  EXPECT_EQ(qeltest::ReadFileBytes(prog + "/menu"), "the new menu");
  EXPECT_EQ(newLibraries(), 26);
  EXPECT_NE(stat((prog + "/.menu.K7Q2ZX").c_str(), &st), 0);
  EXPECT_NE(stat(JournalOf(prog).c_str(), &st), 0);
  EXPECT_NE(stat(package.c_str(), &st), 0);
}

// A journal planted by another user in a "TMPUpdate" every user may write,
// whose package line names the administrator's file beside the program
// folder: the administrator's menu start leaves that file, sets the journal
// aside and says so once.
TEST(MenuUpdateProgram, AStartSetsAPlantedJournalAsideAndSaysSoOnce) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to plant files as another user";
  qeltest::ScopedPlatformRoot root;
  // Root's start takes the installation user's rights in "TMPUpdate": here
  // the planting user's, so that nothing but the rule stops it.
  qeltest::ScopedSiteUser site(41312);
  qeltest::ScratchFolder scratch;
  const std::string prog = scratch.file("prog");
  const std::string tmp = prog + "/TMPUpdate";
  ASSERT_TRUE(platform::ForceDirectories(tmp));
  ASSERT_EQ(::chmod(prog.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  qeltest::WriteFileBytes(scratch.file("victim"), "the administrator's file");
  qeltest::WriteFileBytes(scratch.file("planted"), "QEL-Update-Journal 1\npackage\t" + scratch.file("victim") +
                                                       "\ndest\t" + prog + "\nsuffix\tABC123\ncommit\n");
  ::chmod(scratch.file("planted").c_str(), 0644);
  const qeltest::ShellOutcome planted =
      qeltest::RunScriptAs({41312, 41312, {}}, "cat planted > '" + JournalOf(prog) + "'\n", scratch.path());
  ASSERT_EQ(planted.exit_code, 0) << planted.output;

  const std::string errors = scratch.file("errors");
  RunMenuStart(prog, errors);
  const std::string text = qeltest::ReadFileBytes(errors);
  EXPECT_EQ(Occurrences(text, "menu: warning: Das Update-Journal " + JournalOf(prog) + " wurde als " +
                                  JournalOf(prog) + ".refused beiseitegelegt: Zeile 2: das Paket ist keine Datei in " +
                                  tmp + ". Nichts, was es nennt, wurde geändert.\n"),
            1u)
      << text;
  EXPECT_EQ(qeltest::ReadFileBytes(scratch.file("victim")), "the administrator's file");
  struct stat st;
  EXPECT_NE(lstat(JournalOf(prog).c_str(), &st), 0);
  EXPECT_EQ(lstat((JournalOf(prog) + ".refused").c_str(), &st), 0);
  RunMenuStart(prog, errors);
  EXPECT_EQ(qeltest::ReadFileBytes(errors).find("journal"), std::string::npos) << qeltest::ReadFileBytes(errors);
}

// The program folder and its "TMPUpdate" writable by another user, who
// swaps "TMPUpdate" for a link to a folder of root's while root's menu start
// finishes a committed update (the start stopped after its n-th move by the
// test hook, the swap made, the start let go on). Every step on the files of
// "TMPUpdate" goes through the folder the start opened: root's files of the
// package's and of the journal's names in the link's folder stay (before,
// the start deleted them), and the start keeps the journal and says why.
// The next start, which finds the link, acts in nothing behind it.
TEST(MenuUpdateProgram, AStartNeverActsInATMPUpdateSwappedForALink) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to swap the folder as another user";
  qeltest::ScopedPlatformRoot root;
  // Root's start takes the installation user's rights in the folders every
  // user may write; the update's files are that user's.
  constexpr uid_t kSite = 41314;
  qeltest::ScopedSiteUser site(kSite);
  auto Give = [](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), kSite, kSite), 0) << path; };
  qeltest::ScratchFolder scratch;
  ASSERT_EQ(scratch.Unreachable(), "");
  const std::string prog = scratch.file("prog");
  const std::string tmp = prog + "/TMPUpdate";
  const std::string roots = scratch.file("roots");  // root's folder, which the link names
  ASSERT_TRUE(platform::ForceDirectories(prog));
  ASSERT_TRUE(platform::ForceDirectories(roots));
  ASSERT_EQ(::chmod(prog.c_str(), 0777), 0);
  ASSERT_EQ(qeltest::RunQuiet({"/usr/bin/objcopy", "--strip-debug", kProgramFolder + "/menu", prog + "/menu"}), 0);
  const std::string journalName = platform::UpdateJournal::FileNameFor(prog);
  const std::string errors = scratch.file("errors");
  // Whether root's files behind the link are there as they were.
  auto RootsFilesStay = [&] {
    for (const std::string& name : {std::string("MENUUPD.ZIP"), journalName}) {
      struct stat st;
      if (::lstat((roots + "/" + name).c_str(), &st) != 0 || qeltest::ReadFileBytes(roots + "/" + name) != "root's " + name)
        return false;
    }
    return true;
  };
  constexpr int kItems = 3;
  constexpr int kRuns = 6;
  int intact = 0;
  for (int run = 0; run < kRuns; ++run) {
    const int moves = run % kItems + 1;
    SCOPED_TRACE("run " + std::to_string(run) + ", stopped after move " + std::to_string(moves));
    std::filesystem::remove_all(tmp);
    std::filesystem::remove_all(tmp + ".old");
    ASSERT_TRUE(platform::ForceDirectories(tmp));
    ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
    std::string journal = "QEL-Update-Journal 1\npackage\t" + tmp + "/MENUUPD.ZIP\ndest\t" + prog + "\nsuffix\tK7Q2ZX\n";
    for (int i = 1; i <= kItems; ++i) {
      const std::string lib = "lib" + std::to_string(i) + ".so";
      qeltest::WriteFileBytes(prog + "/" + lib, "old");
      qeltest::WriteFileBytes(prog + "/." + lib + ".K7Q2ZX", "new");
      Give(prog + "/" + lib);
      Give(prog + "/." + lib + ".K7Q2ZX");
      journal += "item\t" + prog + "/" + lib + "\n";
    }
    qeltest::WriteFileBytes(tmp + "/" + journalName, journal + "commit\n");
    qeltest::WriteFileBytes(tmp + "/MENUUPD.ZIP", "the package");
    Give(tmp + "/" + journalName);
    Give(tmp + "/MENUUPD.ZIP");
    for (const std::string& name : {std::string("MENUUPD.ZIP"), journalName})
      qeltest::WriteFileBytes(roots + "/" + name, "root's " + name);

    const std::string steps = std::to_string(moves);
    platform::SetEnvironmentVariable("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", &steps);
    platform::ProcessId menu = 0;
    // sh -c: $0 is the stderr file, $1 the menu, the rest its arguments.
    const bool started = platform::StartProcess(
        "/bin/sh", {"-c", "f=$0; exec \"$@\" 2>\"$f\"", errors, prog + "/menu", "doUpdate=0", "vorschlagCheck=1",
                    "fileSystem=local"},
        prog, &menu);
    platform::SetEnvironmentVariable("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", nullptr);
    ASSERT_TRUE(started);
    int status = 0;
    ASSERT_EQ(::waitpid(menu, &status, WUNTRACED), menu);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the start ended before the hook: " << qeltest::ReadFileBytes(errors);
    const qeltest::ShellOutcome swapped = qeltest::RunScriptAs(
        {41313, 41313, {}}, "mv '" + tmp + "' '" + tmp + ".old' && ln -s '" + roots + "' '" + tmp + "'\n", scratch.path());
    ::kill(menu, SIGCONT);
    ASSERT_EQ(::waitpid(menu, &status, 0), menu);
    ASSERT_EQ(swapped.exit_code, 0) << swapped.output;

    intact += RootsFilesStay();
    const std::string text = qeltest::ReadFileBytes(errors);
    EXPECT_EQ(Occurrences(text, "menu: warning: Das Update von " + prog + " ist nicht vollständig: der Ordner " + tmp +
                                    " wurde ersetzt, während das Update abgeschlossen wurde. Seine neuen Dateien "
                                    "warten neben ihren Zielen; der nächste Start vollendet das Update.\n"),
              1u)
        << text;
    EXPECT_EQ(Occurrences(text, "warning"), 1u) << text;
    for (int i = 1; i <= kItems; ++i) EXPECT_EQ(qeltest::ReadFileBytes(prog + "/lib" + std::to_string(i) + ".so"), "new");
    EXPECT_EQ(qeltest::FolderNames(tmp + ".old"), (std::vector<std::string>{"MENUUPD.ZIP", journalName}))
        << "the journal and the package stay";
  }
  EXPECT_EQ(intact, kRuns) << "root's files behind the link stayed in " << intact << " of " << kRuns << " starts";

  // The next start finds "TMPUpdate" a link, with a file of the journal's
  // name behind it: nothing there is read, changed or deleted.
  RunMenuStart(prog, errors);
  const std::string text = qeltest::ReadFileBytes(errors);
  EXPECT_EQ(Occurrences(text, "menu: warning: Das Update-Journal " + tmp + "/" + journalName +
                                  " wird nicht bearbeitet: der Ordner " + tmp +
                                  " ist eine Verknüpfung. Nichts wurde geändert; der nächste Start versucht es "
                                  "erneut.\n"),
            1u)
      << text;
  EXPECT_EQ(qeltest::FolderNames(roots), (std::vector<std::string>{"MENUUPD.ZIP", journalName}));
  EXPECT_TRUE(RootsFilesStay());
}

class UplifterServerTest : public qeltest::LoaderTest {};

TEST_F(UplifterServerTest, AClosedServerPortMeansNoUpdateAndNoBox) {
  WriteSettings({"Host=127.0.0.1:" + std::to_string(qeltest::FreeLoopbackPort()), "ConnectTimeout=5"});
  UseOptions(ProgDir());
  registerStandardDataLoaders();
  qeltest::ScopedMessageBoxRecorder boxes;
  cQELCmdLineParaList params;
  params.Add(u"menu");
  EXPECT_FALSE(cUplifter::checkForUpdate(params, cFileVersion(1, 0, 0, 0)));
  EXPECT_TRUE(boxes.boxes.empty());
  struct stat st;
  EXPECT_NE(stat(ProgFile("TMPUpdate").c_str(), &st), 0);
}

}  // namespace

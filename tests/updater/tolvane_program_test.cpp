// The program Tolvane run whole: it unpacks the package and restarts the
// menu the package brought (a stub that records how it was started).
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "updater/update_journal.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

const std::string kTolvane = std::string(QEL_BUILD_DIR) + "/program/Tolvane";
const std::string kStubMenu = std::string(QEL_BUILD_DIR) + "/tests/platform/arg_recorder";

class TolvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ForceDirectories(dest_));
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record_);
  }
  void TearDown() override {
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
  }

  // Runs Tolvane to its end, its stderr (the headless boxes) in stderr_;
  // answers its exit code.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTolvane};
    argv.insert(argv.end(), args.begin(), args.end());
    return qeltest::RunWithStderr(argv, stderr_);
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string dest_ = dir_.file("QEL Menu");
  std::string zip_ = dir_.file("menu-update.zip");
  std::string record_ = dir_.file("record");
  std::string stderr_ = dir_.file("stderr");
};

// "--help" and "-h" print the command line Tolvane reads and end with 0
// before anything else: no usage box, no wait, and no menu started.
TEST_F(TolvaneProgramTest, HelpPrintsTheParametersAndDoesNothingElse) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(::chmod((dest_ + "/menu").c_str(), 0755), 0);
  for (const char* help : {"--help", "-h"}) {
    const qeltest::ShellOutcome run =
        qeltest::RunShell("'" + kTolvane + "' runas " + help + " 'destDir=" + dest_ + "'");
    const std::string& text = run.output;
    EXPECT_EQ(run.exit_code, 0) << help << ": " << text;
    for (const char* parameter : {"Usage: Tolvane [runas] zipFile=<package> destDir=<menu folder> "
                                  "[embedded=<parameters>]",
                                  "zipFile=<package>", "destDir=<menu folder>", "embedded=<parameters>"})
      EXPECT_NE(text.find(parameter), std::string::npos) << parameter << " in " << text;
    EXPECT_EQ(text.find("Tolvane.exe runas <zipFileName>"), std::string::npos) << "no usage box: " << text;
  }
  EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 300)) << "the menu was not started";
}

TEST_F(TolvaneProgramTest, UnpacksDeletesThePackageAndRestartsTheNewMenuWithItsParameters) {
  WriteFileBytes(dest_ + "/menu", "old menu");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"MENU.EXE", ""}, {"menu", ReadFileBytes(kStubMenu)}, {"NEWS/", ""}}));
  // The package's first item names the program by its Windows name: it is a
  // file of its own beside "menu" on this platform; the second is the menu.
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_,
                 "embedded=G:\\ vorschlagCheckFileName=\"a b.txt\" doUpdate=1"}),
            0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_),
            (std::vector<std::string>{dest_, "G:\\", "vorschlagCheckFileName=a b.txt", "doUpdate=0"}));
  platform::FileAttributes a;
  EXPECT_FALSE(platform::GetFileAttributes(zip_, &a));
  EXPECT_TRUE(platform::GetFileAttributes(dest_ + "/NEWS", &a) && a.is_directory);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
}

TEST_F(TolvaneProgramTest, WithoutAPackageItShowsItsUsageAndStartsTheMenuAllTheSame) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  WriteFileBytes(zip_, "kept");
  EXPECT_EQ(Run({"runas", "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(zip_), "kept");
  EXPECT_NE(ReadFileBytes(stderr_).find("Tolvane.exe runas <zipFileName> <pathToBrellock>"), std::string::npos);
}

TEST_F(TolvaneProgramTest, ADamagedPackageReplacesNothingAndTheOldMenuStarts) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  ASSERT_TRUE(qeltest::WriteZipStored(zip_, {{"menu", "broken DAMAGEME menu"}}));
  ASSERT_TRUE(qeltest::DamageFileBytes(zip_, "DAMAGEME"));
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu"), ReadFileBytes(kStubMenu));
  EXPECT_NE(ReadFileBytes(stderr_).find("Cannot open zipFileName " + zip_), std::string::npos);
}

// Where no display answers (none named, or one nobody serves) the boxes go
// to stderr, each once as "Tolvane: <caption>: <text>" with native paths,
// and Tolvane ends as always: with 0, the menu restarted.
TEST_F(TolvaneProgramTest, WithoutADisplayThatAnswersItsBoxesGoToStderrOnce) {
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.path()));
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    ASSERT_TRUE(qeltest::WriteZip(zip_, {{"..\\x.exe", "evil"}, {"ok.txt", "fine"}}));
    qeltest::ScopedEnvironment noPlatform("QT_QPA_PLATFORM", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        x("DISPLAY", display.empty() ? nullptr : &display);
    // The menu names both paths the Windows way.
    EXPECT_EQ(Run({"runas", "zipFile=C:\\menu-update.zip", "destDir=C:\\QEL Menu"}), 0);
    EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
    EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: " + zip_ + ": Cannot extract file 0 to " + dest_ + "/../x.exe\n");
    EXPECT_EQ(ReadFileBytes(dest_ + "/ok.txt"), "fine");
    platform::DeleteFile(record_);
  }
}

}  // namespace

// Tolvane killed during an update (a test hook stops it after its n-th rename
// or staged item; the test then kills it with SIGKILL), and the next start
// that finishes or undoes that update.
class TolvaneKilledTest : public TolvaneProgramTest {
 protected:
  using Outcome = platform::InterruptedUpdate::Outcome;
  static constexpr int kItems = 5;
  std::string Name(int i) { return i == 0 ? "menu" : "lib" + std::to_string(i) + ".so"; }

  // An installation of old files and a package of new ones in "TMPUpdate".
  void Prepare() {
    std::filesystem::remove_all(dest_);
    ASSERT_TRUE(platform::ForceDirectories(dest_ + "/TMPUpdate"));
    std::vector<qeltest::ZipFixtureItem> items;
    // The libraries first, the menu last.
    for (int j = 1; j <= kItems; ++j) {
      const int i = j % kItems;
      WriteFileBytes(dest_ + "/" + Name(i), "old " + Name(i));
      items.push_back({Name(i), "new " + Name(i)});
    }
    ASSERT_TRUE(qeltest::WriteZip(package_, items));
  }

  // Runs Tolvane until the hook stops it (its process in *process).
  void RunUntilStopped(const std::string& hook, int steps, platform::ProcessId* process) {
    const std::string value = std::to_string(steps);
    platform::SetEnvironmentVariable(hook.c_str(), &value);
    // sh -c: $0 is the stderr file, $1 Tolvane, the rest its arguments.
    std::vector<std::string> shell = {"-c", "f=$0; exec \"$@\" 2>\"$f\"", stderr_, kTolvane, "runas",
                                      "zipFile=" + package_, "destDir=" + dest_};
    ASSERT_TRUE(platform::StartProcess("/bin/sh", shell, "", process));
    platform::SetEnvironmentVariable(hook.c_str(), nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(*process, &status, WUNTRACED), *process);
    ASSERT_TRUE(WIFSTOPPED(status)) << "Tolvane ended before the hook: " << ReadFileBytes(stderr_);
  }
  void Kill(platform::ProcessId process) {
    int status = 0;
    ::kill(process, SIGKILL);
    ASSERT_EQ(::waitpid(process, &status, 0), process);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Runs Tolvane until the hook stops it, then kills it.
  void RunAndKill(const std::string& hook, int steps) {
    platform::ProcessId process = 0;
    ASSERT_NO_FATAL_FAILURE(RunUntilStopped(hook, steps, &process));
    Kill(process);
  }

  // How many of the files are new; the others must be old.
  int NewFiles() {
    int fresh = 0;
    for (int i = 0; i < kItems; ++i) {
      const std::string bytes = ReadFileBytes(dest_ + "/" + Name(i));
      if (bytes == "new " + Name(i)) ++fresh;
      else EXPECT_EQ(bytes, "old " + Name(i));
    }
    return fresh;
  }
  // The names in the folder that `wanted` accepts, in the folder's order.
  template <typename Wanted>
  static std::vector<std::string> NamesIn(const std::string& folder, Wanted wanted) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (wanted(name)) names.push_back(name);
    }
    return names;
  }
  // The names in the folder that are not the installation's own files.
  std::vector<std::string> Leftovers() {
    return NamesIn(dest_, [](const std::string& name) {
      return name != "TMPUpdate" && name.rfind("lib", 0) != 0 && name != "menu";
    });
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  // The names in "TMPUpdate" that begin with ".update.journal.".
  std::vector<std::string> JournalTemporaries() {
    return NamesIn(dest_ + "/TMPUpdate", [](const std::string& name) { return name.rfind(".update.journal.", 0) == 0; });
  }

  // The next start's recovery (of the menu or of Tolvane).
  platform::InterruptedUpdate NextStart() {
    return platform::FinishInterruptedUpdate(dest_ + "/TMPUpdate", dest_, kMaxPackageBytes);
  }

  // The next start finishes the update: every item new, nothing staged
  // left, the journal and the package gone.
  void ExpectTheNextStartCompletesTheUpdate() {
    EXPECT_EQ(NextStart().outcome, Outcome::kFinished);
    EXPECT_EQ(NewFiles(), kItems);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(Exists(journal_));
    EXPECT_FALSE(Exists(package_));
  }

  static constexpr int64_t kMaxPackageBytes = int64_t{4096} << 20;
  std::string package_ = dest_ + "/TMPUpdate/MENUUPD.ZIP";
  std::string journal_ = dest_ + "/TMPUpdate/" + platform::UpdateJournal::FileNameFor(dest_);
};

TEST_F(TolvaneKilledTest, AnUpdateKilledAfterAnyRenameIsCompletedByTheNextStart) {
  for (int renamed = 1; renamed <= kItems; ++renamed) {
    SCOPED_TRACE(renamed);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", renamed);
    // Killed: partly new, the staged rest and the journal left.
    EXPECT_EQ(NewFiles(), renamed);
    EXPECT_EQ(Leftovers().size(), static_cast<size_t>(kItems - renamed));
    EXPECT_TRUE(Exists(journal_));
    ExpectTheNextStartCompletesTheUpdate();
  }
}

TEST_F(TolvaneKilledTest, AnUpdateKilledWhileStagingIsUndoneByTheNextStart) {
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_STAGE", 3);
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_EQ(Leftovers().size(), 3u);  // the staged files
  EXPECT_EQ(NextStart().outcome, Outcome::kUndone);
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_TRUE(Exists(package_));  // kept for the next attempt
}

// Killed with its journal's header written aside (the rename not yet done):
// no journal, nothing replaced, and the temporary stays only while its run
// lives.
TEST_F(TolvaneKilledTest, AJournalHeaderLeftAsideIsRemovedOnceItsRunIsDead) {
  Prepare();
  platform::ProcessId process = 0;
  ASSERT_NO_FATAL_FAILURE(RunUntilStopped("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME", 1, &process));
  const std::vector<std::string> aside = JournalTemporaries();
  EXPECT_EQ(aside.size(), 1u);
  EXPECT_FALSE(Exists(journal_));
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);
  EXPECT_EQ(JournalTemporaries(), aside) << "held by a living run";
  Kill(process);
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);  // no journal to finish
  EXPECT_TRUE(JournalTemporaries().empty());
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(Exists(package_));
}

// Another start's clean-up that runs between the making of the journal's
// temporary and its hold takes the temporary for a dead run's: the update
// goes on with a temporary of another name.
TEST_F(TolvaneKilledTest, AJournalTemporaryRemovedBeforeItsHoldIsMadeAgain) {
  Prepare();
  platform::ProcessId process = 0;
  ASSERT_NO_FATAL_FAILURE(RunUntilStopped("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_HOLD", 1, &process));
  ASSERT_EQ(JournalTemporaries().size(), 1u);
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);
  ASSERT_TRUE(JournalTemporaries().empty());
  ::kill(process, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(process, &status, 0), process);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFileBytes(stderr_);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(stderr_);
  EXPECT_EQ(NewFiles(), kItems);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(JournalTemporaries().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

TEST_F(TolvaneKilledTest, TheNextTolvaneCompletesTheEarlierUpdateBeforeItsOwn) {
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 2);
  ASSERT_EQ(NewFiles(), 2);
  // A second package of the same name brings a newer lib1.so only.
  ASSERT_TRUE(qeltest::WriteZip(package_, {{"lib1.so", "newer lib1.so"}}));
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0u);
  EXPECT_EQ(ReadFileBytes(dest_ + "/lib1.so"), "newer lib1.so");
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(ReadFileBytes(dest_ + "/" + Name(i)), "new " + Name(i));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

// Two installations whose packages lie in one folder: Tolvane for this one
// killed after two renames, then a run for another folder there. Each
// folder's journal is its own: the other run leaves this journal and its
// staged files alone (before, it set the journal aside, and this
// installation stayed half old, half new for good), and the next start for
// this folder completes the update.
TEST_F(TolvaneKilledTest, ARunForAnotherFolderLeavesTheJournalOfAKilledUpdateAlone) {
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 2);
  ASSERT_EQ(NewFiles(), 2);
  const std::string other = dir_.file("Other Menu");
  const std::string otherPackage = dest_ + "/TMPUpdate/OTHER.ZIP";
  ASSERT_TRUE(platform::ForceDirectories(other));
  WriteFileBytes(other + "/lib1.so", "old other lib1.so");
  ASSERT_TRUE(qeltest::WriteZip(otherPackage, {{"lib1.so", "new other lib1.so"}}));
  const std::string journal = ReadFileBytes(journal_);

  EXPECT_EQ(Run({"runas", "zipFile=" + otherPackage, "destDir=" + other}), 0);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
  EXPECT_EQ(ReadFileBytes(other + "/lib1.so"), "new other lib1.so");
  EXPECT_FALSE(Exists(otherPackage));
  EXPECT_TRUE(Exists(journal_)) << "this folder's journal stays";
  if (Exists(journal_)) {
    EXPECT_EQ(ReadFileBytes(journal_), journal) << "as it was";
  }
  EXPECT_EQ(NamesIn(dest_ + "/TMPUpdate", [](const std::string& name) { return name.find(".refused") != std::string::npos; }),
            std::vector<std::string>{});
  EXPECT_EQ(NewFiles(), 2);
  EXPECT_EQ(Leftovers().size(), static_cast<size_t>(kItems - 2)) << "the staged files stay";
  ExpectTheNextStartCompletesTheUpdate();
}

// An item whose staged file (".<name>.<suffix>") the file system cannot
// name: a committed journal that names one is set aside when it is read,
// with the message, and stops no later run (before, it was accepted and
// could never be finished: every start warned of system error 36 and every
// Tolvane kept its package, for good).
TEST_F(TolvaneKilledTest, AJournalNamingAFileTheFileSystemCannotHoldIsSetAsideAndStopsNoLaterRun) {
  Prepare();
  const std::string longName = std::string(250, 'x');
  WriteFileBytes(dest_ + "/.lib1.so.K7Q2ZX", "new lib1.so");
  WriteFileBytes(journal_, "QEL-Update-Journal 1\npackage\t" + package_ + "\ndest\t" + dest_ +
                               "\nsuffix\tK7Q2ZX\nitem\t" + dest_ + "/lib1.so\nitem\t" + dest_ + "/" + longName +
                               "\ncommit\n");
  const platform::InterruptedUpdate next = NextStart();
  EXPECT_EQ(next.outcome, Outcome::kSetAside);
  EXPECT_EQ(next.message, "Das Update-Journal " + journal_ + " wurde als " + journal_ +
                              ".refused beiseitegelegt: Zeile 6: der Name des Eintrags ist für das Dateisystem zu "
                              "lang. Nichts, was es nennt, wurde geändert.");
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);
  // Tolvane's next package is unpacked.
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
  EXPECT_EQ(NewFiles(), kItems);
  EXPECT_FALSE(Exists(package_));
}

// Tolvane itself never journals such an item: it reports the item, and a
// kill after its renames leaves a journal that the next start completes.
TEST_F(TolvaneKilledTest, AnItemWhoseStagedFileCannotBeNamedIsNeverJournalled) {
  Prepare();
  const std::string longName = std::string(250, 'x');
  std::vector<qeltest::ZipFixtureItem> items = {{longName, "too long"}};
  for (int j = 1; j <= kItems; ++j) items.push_back({Name(j % kItems), "new " + Name(j % kItems)});
  ASSERT_TRUE(qeltest::WriteZip(package_, items));
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 1);
  EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: " + package_ + ": Cannot extract file 0 to " + dest_ + "/" + longName + "\n");
  EXPECT_EQ(ReadFileBytes(journal_).find(longName), std::string::npos);
  EXPECT_EQ(NewFiles(), 1);
  ExpectTheNextStartCompletesTheUpdate();
}

// A running menu holds its program file (read access, read sharing only), so
// the move of the new menu over it cannot be done while it runs.
class MenuHold {
 public:
  explicit MenuHold(const std::string& program)
      : handle_(platform::CreateFile(program, platform::kGenericRead, platform::kFileShareRead,
                                     platform::kOpenExisting, platform::kFileAttributeNormal)) {}
  ~MenuHold() { Release(); }
  bool held() const { return handle_ != platform::kInvalidFileHandle; }
  void Release() {
    if (held()) platform::CloseHandle(handle_);
    handle_ = platform::kInvalidFileHandle;
  }

 private:
  platform::FileHandle handle_;
};

// Tolvane killed after any of its moves while a menu runs: each start while
// it runs moves what it can, keeps the journal, the staged menu and the
// package, and says so; the first start after it ended completes the update.
TEST_F(TolvaneKilledTest, ACommittedUpdateWhoseMoveCannotBeDoneNowStaysForTheNextStart) {
  for (int renamed = 1; renamed < kItems; ++renamed) {  // the menu, last, is not moved yet
    SCOPED_TRACE(renamed);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", renamed);
    MenuHold menu(dest_ + "/menu");
    ASSERT_TRUE(menu.held());
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      const platform::InterruptedUpdate next = NextStart();
      EXPECT_EQ(next.outcome, Outcome::kPending);
      EXPECT_EQ(next.message, "Das Update von " + dest_ + " ist nicht vollständig: " + dest_ +
                                  "/menu kann jetzt nicht ersetzt werden (in Benutzung). Seine neuen Dateien warten "
                                  "neben ihren Zielen; der nächste Start vollendet das Update.");
      EXPECT_EQ(NewFiles(), kItems - 1);  // the libraries
      EXPECT_EQ(Leftovers().size(), 1u);  // the staged menu
      EXPECT_TRUE(Exists(journal_));
      EXPECT_TRUE(Exists(package_));
    }
    menu.Release();
    const platform::InterruptedUpdate next = NextStart();
    EXPECT_EQ(next.outcome, Outcome::kFinished);
    EXPECT_EQ(next.message, "");
    EXPECT_EQ(NewFiles(), kItems);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(Exists(journal_));
    EXPECT_FALSE(Exists(package_));
  }
}

// Tolvane as that next start while the menu runs: one box says so, and its
// own package (fetched again by the old menu) is neither unpacked nor
// deleted, so the two updates never mix; once the menu has ended, the next
// Tolvane completes the earlier update and unpacks its own.
TEST_F(TolvaneKilledTest, TolvaneKeepsItsPackageWhileAnEarlierUpdateCannotBeCompleted) {
  const std::string offscreen = "offscreen";
  qeltest::ScopedEnvironment headless("QT_QPA_PLATFORM", &offscreen);
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 3);
  MenuHold menu(dest_ + "/menu");
  ASSERT_TRUE(menu.held());
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0);
  const std::string said = "Tolvane: Das Update von " + dest_ + " ist nicht vollständig: " + dest_ +
                           "/menu kann jetzt nicht ersetzt werden (in Benutzung). Seine neuen Dateien warten neben "
                           "ihren Zielen; der nächste Start vollendet das Update. Das Paket " + package_ +
                           " wurde nicht entpackt und bleibt liegen.\n";
  EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: Cannot write to menu.exe\n" + said);
  EXPECT_EQ(NewFiles(), kItems - 1);
  EXPECT_EQ(Leftovers().size(), 1u);
  EXPECT_TRUE(Exists(journal_));
  EXPECT_TRUE(Exists(package_));
  menu.Release();
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
  EXPECT_EQ(NewFiles(), kItems);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

// The recovery itself killed after any of its moves: the journal still
// stands, and the start after it completes the update.
TEST_F(TolvaneKilledTest, ARecoveryKilledAfterAnyOfItsMovesIsCompletedByTheNextStart) {
  constexpr int kMovedBefore = 2;
  for (int moved = 1; moved <= kItems - kMovedBefore; ++moved) {
    SCOPED_TRACE(moved);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", kMovedBefore);
    RunAndKill("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", moved);
    EXPECT_EQ(NewFiles(), kMovedBefore + moved);
    EXPECT_TRUE(Exists(journal_));
    ExpectTheNextStartCompletesTheUpdate();
  }
}

TEST_F(TolvaneProgramTest, ItemsWhoseNamesDifferOnlyInCaseAreOneFile) {
  // The later item replaces the earlier, under the name of the earlier (and
  // in the folder as it exists).
  ASSERT_TRUE(platform::ForceDirectories(dest_ + "/Docs"));
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"NewDir/Readme.txt", "first"},
                                       {"NEWDIR/README.TXT", "second"},
                                       {"DOCS/Hilfe.txt", "erste"},
                                       {"docs/HILFE.TXT", "zweite"}}));
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_}), 0u);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dest_)) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(dest_).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Docs/Hilfe.txt", "NewDir/Readme.txt"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "/NewDir/Readme.txt"), "second");
  EXPECT_EQ(ReadFileBytes(dest_ + "/Docs/Hilfe.txt"), "zweite");
  EXPECT_EQ(ReadFileBytes(stderr_), "");
}

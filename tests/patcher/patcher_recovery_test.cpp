// What the patcher's recoveries do with the files that killed runs leave
// and that anybody who may write a data folder can plant or cut: notes of
// replacements planted by another user, notes cut at every line, the item
// lock taken by another user, and an item that changes its file in place
// killed at every step and at random moments.
//
// "Another user" is a numeric test user that setpriv switches to (no
// account needed) where the test runs as root; elsewhere the files are
// planted by this user, which the rules do not tell apart. What that user
// needs (note texts, the lock helper) is put into a scratch folder under
// the temporary folder that it can reach, never read from the build tree.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "patcher/bookkeeping/cPatchItemClaim.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/replacement/ReplacementNote.h"
#include "platform/process.h"
#include "tests/patcher/support/patch_run_fixture.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

namespace fs = std::filesystem;

namespace {

using patchtest::MakeBigFile;
using patchtest::PatchEngine;
using patchtest::U16;
using patchtest::U8;

const qeltest::TestUser kOtherUser{41001, 41001, {}};
// The installation's own user, whose rights root's runs take in a folder
// others may write.
constexpr uid_t kSiteUser = 41050;
constexpr gid_t kInstallationGroup = 41100;

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : qeltest::FolderNames(folder)) {
    const fs::path path = fs::path(folder) / name;
    files[name] = fs::is_regular_file(fs::symlink_status(path)) ? qeltest::ReadFileBytes(path.string()) : "<not a file>";
  }
  return files;
}

std::string Ansi(const std::u16string& text) { return UnicodeToAnsi(text); }

// The item that shifts the field of BIG.DAT (MakeBigFile) in place: the
// field "abcdef" moved one byte to the right makes it "aabcdef" (twice
// "aaabcde").
const char kShiftBig[] =
    "[Patch0]\r\nTestVal=SHIFT\r\nInpFile=BIG.DAT,0,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,1,10,11,6\r\n";

// Rebuilds C:\OFF\ADRESS.DAT into 30-byte records (keys as before) and
// moves the text one byte right ("t001" at 10 becomes "tt001"; twice it
// would be "ttt001"); the temporary file's name as given (empty: a free
// number).
std::string Rebuild(const std::string& tempName = "") {
  return "[Patch0]\r\nTestVal=REBUILD\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
         "Action0=10,0,0,30,0,0,1,1,0,4,1," +
         tempName + "\r\nAction1=2\r\nAction2=4,1,1,10,11,4\r\n";
}

class PatchRecovery : public patchtest::PatchRunFixture {};

// ---- An item that changes its file in place, killed ---------------------------

// Killed at every step of its work (the note made, records written, the
// note announcing the moves, each move), the in-place item is finished or
// repeated whole by the next run: every record is changed exactly once, and
// nothing of the killed run is left.
TEST_F(PatchRecovery, AnInPlaceItemKilledAtEveryStepChangesEveryRecordOnce) {
  constexpr int kRecords = 200;
  const std::string big = inst_.OnC("OFF/BIG.DAT");
  MakeBigFile(big, kRecords);
  const std::map<std::string, std::string> original = Snapshot(inst_.OnC("OFF"));
  const std::string script = Script(kShiftBig);
  for (const std::string step : {"note:1", "noted:1", "record:1", "record:100", "record:200", "note:2", "noted:2",
                                 "move:1", "move:2", "move:3", "move:4"}) {
    SCOPED_TRACE("killed at " + step);
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    for (const auto& [name, bytes] : original) qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), bytes);
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    EXPECT_EQ(RunKilled(script, step), -1) << "the run was killed";

    EXPECT_NO_THROW(Run(script));
    const Shifted counts = CountShifted();
    EXPECT_EQ(counts.once, kRecords);
    EXPECT_EQ(counts.other, 0);
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"BIG.DAT", "BIG.idx"})) << "nothing of the killed run is left";
    EXPECT_TRUE(inst_.FailureLines().empty());
  }
}

// Killed after its moves, once it recorded the item but before its note and
// the announcement went (or its note went, but not the announcement), the
// item is not run again; the next run clears what it left: the note is
// finished, and the announcement goes with it.
TEST_F(PatchRecovery, AnInPlaceItemKilledAfterItRecordedItselfLeavesNothingBehindTheNextRun) {
  constexpr int kRecords = 50;
  const std::string big = inst_.OnC("OFF/BIG.DAT");
  MakeBigFile(big, kRecords);
  const std::map<std::string, std::string> original = Snapshot(inst_.OnC("OFF"));
  const std::string script = Script(kShiftBig);
  for (const bool noteLeft : {true, false}) {
    SCOPED_TRACE(noteLeft ? "its note left" : "its note gone");
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    for (const auto& [name, bytes] : original) qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), bytes);
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    ASSERT_EQ(RunKilled(script, "move:4"), -1);
    // What the killed run did next: the backups deleted, the item recorded
    // (and the note removed).
    for (const std::string& name : Folder("OFF"))
      if (name != "BIG.DAT" && name != "BIG.idx" && name != "0.REPLACE") fs::remove(inst_.OnC("OFF/" + name));
    if (!noteLeft) fs::remove(inst_.OnC("OFF/0.REPLACE"));
    ASSERT_EQ(PatchInfo(), "[Replacements]\r\nSHIFT=C:\\OFF\\0.REPLACE\r\n");
    qeltest::WriteFileBytes(inst_.OnC("PROG/PATCHINF.INI"), PatchInfo() + "[DonePatches]\r\nSHIFT=1\r\n");

    EXPECT_NO_THROW(Run(script));
    const Shifted counts = CountShifted();
    EXPECT_EQ(counts.once, kRecords) << "not run again";
    EXPECT_EQ(counts.other, 0);
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"BIG.DAT", "BIG.idx"}));
    EXPECT_TRUE(inst_.FailureLines().empty());
  }
}

// The item of 20,000 records killed at 20 random moments (ten at a random
// record, ten after a random time), each followed by a second run: every
// record is changed exactly once.
TEST_F(PatchRecovery, TwentyRandomKillsOfAnInPlaceItemEndWithEveryRecordChangedOnce) {
  constexpr int kRecords = 20000;
  const std::string big = inst_.OnC("OFF/BIG.DAT");
  MakeBigFile(big, kRecords);
  const std::map<std::string, std::string> original = Snapshot(inst_.OnC("OFF"));
  const std::string script = Script(kShiftBig);
  auto restore = [&] {
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    for (const auto& [name, bytes] : original) qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), bytes);
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
  };
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/patch_run_killed";
  // How long a whole run takes here: the random moments lie within it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunKilled(script, "none"), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(CountShifted().once, kRecords);

  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int kill = 0; kill < 20; ++kill) {
    restore();
    if (kill < 10) {
      const int record = std::uniform_int_distribution<int>(1, kRecords)(random);
      SCOPED_TRACE("killed after record " + std::to_string(record));
      EXPECT_EQ(RunKilled(script, "record:" + std::to_string(record)), -1);
    } else {
      const auto after = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(whole.count()))(random));
      SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us");
      platform::ProcessId process = 0;
      ASSERT_TRUE(platform::StartProcess(helper, {inst_.OnC("LOCK"), script, "none"}, "", &process));
      std::this_thread::sleep_for(after);
      platform::TerminateProcess(process);
      uint32_t code = 0;
      EXPECT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
    }
    SCOPED_TRACE("kill " + std::to_string(kill));
    EXPECT_NO_THROW(Run(script));
    const Shifted counts = CountShifted();
    EXPECT_EQ(counts.once, kRecords);
    EXPECT_EQ(counts.other, 0);
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"BIG.DAT", "BIG.idx"}));
  }
}

// The copy that replaces the file keeps who may use it: the file's owner,
// group and rights, as the file changed in place kept them.
TEST_F(PatchRecovery, TheFileAnInPlaceItemChangedKeepsItsOwnerGroupAndRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  MakeBigFile(inst_.OnC("OFF/BIG.DAT"), 10);
  for (const char* name : {"OFF/BIG.DAT", "OFF/BIG.idx"}) {
    ASSERT_EQ(::chown(inst_.OnC(name).c_str(), kOtherUser.uid, kInstallationGroup), 0);
    ASSERT_EQ(::chmod(inst_.OnC(name).c_str(), 0660), 0);
  }
  Run(Script(kShiftBig));
  EXPECT_EQ(CountShifted().once, 10);
  for (const char* name : {"OFF/BIG.DAT", "OFF/BIG.idx"}) {
    struct stat st {};
    ASSERT_EQ(::stat(inst_.OnC(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser.uid) << name;
    EXPECT_EQ(st.st_gid, kInstallationGroup) << name;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
  }
}

// A rebuild whose temporary file the script names ("NEU.DAT") moves it to
// a free number first (moves 1 and 2), whose note is on disk before: killed
// after any of its six moves, the next run ends it with every record moved
// once.
TEST_F(PatchRecovery, ARebuildIntoANamedTemporaryFileKilledAtEveryMoveIsFinishedOnce) {
  for (int move = 1; move <= 6; ++move) {
    SCOPED_TRACE("killed after move " + std::to_string(move));
    fs::remove_all(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7);
    const std::string script = Script(Rebuild("NEU.DAT"));
    EXPECT_EQ(RunKilled(script, move), -1) << "the run was killed";
    EXPECT_NO_THROW(Run(script));
    const FileState after = State("OFF/ADRESS.DAT");
    EXPECT_EQ(after.recLen, 30);
    EXPECT_EQ(after.fileNo, 7);
    EXPECT_EQ(Texts("OFF/ADRESS.DAT", 10, 5), (std::vector<std::string>{"tt001", "tt002", "tt003"}));
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nREBUILD=1\r\n");
  }
}

// Kills the process at the k-th file made under a numbered name ("0.idx",
// "1.DAT" ...) in the folder, the moment the kernel reports it (a thread
// watching the folder with inotify); answers whether it was killed so.
bool KillAtNumberedFile(const std::string& folder, platform::ProcessId process, int k) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) return false;
  alignas(struct inotify_event) char buffer[8192];
  int seen = 0;
  bool killed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!killed && std::chrono::steady_clock::now() < end) {
    struct pollfd p = {watch, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) {
      // Ended first? (Looked at without reaping it: the caller waits.)
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
        break;
      continue;
    }
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; n > 0 && at < n && !killed;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->len > 0 && event->name[0] >= '0' && event->name[0] <= '9' && ++seen == k) {
        platform::TerminateProcess(process);
        killed = true;
      }
    }
  }
  ::close(watch);
  return killed;
}

// Killed the moment it makes its first, second ... file under a numbered
// name (a name it reserves for a copy, a temporary or a backup), an
// in-place item and a rebuild, each followed by a whole run: whatever the
// killed run had reserved or made in the data folder, the next run removes
// (its note names it), and nothing else is left.
TEST_F(PatchRecovery, AKilledRunLeavesNothingUnderANameItReservedThatTheNextRunKeeps) {
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/patch_run_killed";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string script;
    std::vector<std::string> files;
  } items[] = {
      {"an in-place item", [&] { MakeBigFile(inst_.OnC("OFF/BIG.DAT"), 300); }, Script(kShiftBig, "SHIFT.INI"),
       {"BIG.DAT", "BIG.idx"}},
      {"a rebuild", [&] { MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7); }, Script(Rebuild(), "REB.INI"),
       {"ADRESS.DAT", "ADRESS.idx"}},
  };
  for (const auto& item : items) {
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(std::string(item.what) + ", killed at numbered file " + std::to_string(k));
      fs::remove_all(inst_.OnC("OFF"));
      fs::create_directories(inst_.OnC("OFF"));
      fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
      item.make();
      platform::ProcessId process = 0;
      ASSERT_TRUE(platform::StartProcess(helper, {inst_.OnC("LOCK"), item.script, "none"}, "", &process));
      const bool killed = KillAtNumberedFile(inst_.OnC("OFF"), process, k);
      uint32_t code = 0;
      EXPECT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
      if (!killed) continue;  // the run made fewer such files
      EXPECT_NO_THROW(Run(item.script));
      EXPECT_EQ(Folder("OFF"), item.files) << "nothing of the killed run is left";
    }
  }
}

// ---- Notes cut at every line ---------------------------------------------------

// The note of a rebuild killed in its moves, cut at every line (its end
// mark missing): the next run sets it aside and says so, and leaves every
// file it names where it is; the original data under the backup names
// (1.DAT, 1.idx) are never lost. With the moves not all made, the input
// cannot be opened and the run ends; with all made, the item runs on the
// new file it finds.
TEST_F(PatchRecovery, ANoteCutAtAnyLineIsSetAsideAndEveryFileItNamesStays) {
  for (int move = 1; move <= 4; ++move) {
    fs::remove_all(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    MakeFile("OFF/ADRESS.DAT", {"K001", "K002", "K003"}, 7);
    const std::string script = Script(Rebuild());
    ASSERT_EQ(RunKilled(script, move), -1);
    const std::map<std::string, std::string> left = Snapshot(inst_.OnC("OFF"));
    const std::string done = fs::exists(inst_.OnC("PROG/PATCHINF.INI")) ? PatchInfo() : "";
    const std::string note = left.at("0.REPLACE");
    ASSERT_EQ(note.substr(note.size() - 7), "End=1\r\n");
    // Every cut at a line's end, and one inside the end mark.
    std::vector<size_t> cuts = {0};
    for (size_t at = note.find("\r\n"); at + 2 < note.size(); at = note.find("\r\n", at + 2)) cuts.push_back(at + 2);
    cuts.push_back(note.size() - 3);
    for (const size_t cut : cuts) {
      SCOPED_TRACE("killed after move " + std::to_string(move) + ", note cut after " + std::to_string(cut) +
                   " bytes");
      fs::remove_all(inst_.OnC("OFF"));
      fs::create_directories(inst_.OnC("OFF"));
      for (const auto& [name, bytes] : left)
        qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), name == "0.REPLACE" ? note.substr(0, cut) : bytes);
      fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
      if (!done.empty()) qeltest::WriteFileBytes(inst_.OnC("PROG/PATCHINF.INI"), done);
      fs::remove(inst_.OnC("PROG/patchfai.txt"));
      try {
        Run(script);
      } catch (const Exception&) {
        // The input half moved cannot be opened: the run ends.
      }
      const std::map<std::string, std::string> after = Snapshot(inst_.OnC("OFF"));
      EXPECT_EQ(after.count("0.REPLACE"), 0u);
      ASSERT_EQ(after.count("0.REPLACE.refused"), 1u);
      EXPECT_EQ(after.at("0.REPLACE.refused"), note.substr(0, cut));
      for (const auto& [name, bytes] : left) {
        if (name == "0.REPLACE") continue;
        if (move < 4 || name == "1.DAT" || name == "1.idx") {
          ASSERT_EQ(after.count(name), 1u) << name << " stays";
          EXPECT_EQ(after.at(name), bytes) << name << " is as it was";
        }
      }
      const std::vector<std::string> lines = inst_.FailureLines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind(Ansi(u"REBUILD Ersetzungsnotiz zurückgewiesen (nicht vollständig geschrieben (ohne "
                                    u"Endmarke)): c:\\off\\0.REPLACE beiseitegelegt als "
                                    u"c:\\off\\0.REPLACE.refused 0 "),
                               0),
                0u)
          << lines[0];
      if (move < 4 && fs::exists(inst_.OnC("PROG/PATCHINF.INI"))) {
        EXPECT_EQ(PatchInfo().find("REBUILD=1"), std::string::npos) << "the item is not recorded";
      }
    }
  }
}

// ---- Notes planted by another user --------------------------------------------

// A data folder every user may write, a program folder only root may: a
// user plants a note "7.REPLACE" (and files beside it), then the
// administrator's ordinary run of an in-place item. A note that breaks the
// rules is set aside and reported; no file of the program folder changes,
// nothing of the item is skipped and its 50 records are changed once.
class PatchPlantedNotes : public PatchRecovery {
 protected:
  void SetUp() override {
    PatchRecovery::SetUp();
    // Root's steps in the data folder take the installation user's rights.
    if (::geteuid() == 0) site_ = std::make_unique<qeltest::ScopedSiteUser>(kSiteUser);
    ::chmod(inst_.OnC("").c_str(), 0755);
    ::chmod(inst_.OnC("PROG").c_str(), 0755);
    inst_.Write("PROG/VORNIX.DLL", "the engine");
    inst_.Write("PROG/VORNIX.idx", "the engine's index");
    inst_.Write("PROG/SETTINGS.INI", "[Settings]\r\nA=1\r\n");
    // An engine file outside the data folder (file number 5).
    MakeFile("PROG/OTHER.DAT", {"P001", "P002"}, 5);
    script_ = Script(
        "[Patch0]\r\nTestVal=SHIFT\r\nInpFile=ART.DAT,0,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,1,10,11,4\r\n");
    Prepare();
  }

  // A data folder every user may write with the 50 records of ART.DAT
  // ("t001" ... at 10), no done list, no failure log.
  void Prepare() {
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    ::chmod(inst_.OnC("OFF").c_str(), 0777);
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
    std::vector<std::string> keys;
    for (int i = 1; i <= 50; ++i) keys.push_back("K" + std::string(i < 10 ? "00" : "0") + std::to_string(i));
    MakeFile("OFF/ART.DAT", keys, 9);
  }

  // Runs a shell command as the other user (as this user where that is not
  // possible) in the scratch folder; answers its exit code.
  int ShellAsOtherUser(const std::string& command) {
    const std::string script = "umask 022; " + command;
    const qeltest::ShellOutcome outcome = qeltest::CanRunAsOtherUsers()
                                              ? qeltest::RunScriptAs(kOtherUser, script, scratch_.path())
                                              : qeltest::RunShell(script);
    EXPECT_EQ(outcome.exit_code, 0) << command << "\n" << outcome.output;
    return outcome.exit_code;
  }
  // Writes a file the other user may read into the scratch folder; answers
  // its path.
  std::string PutInScratch(const std::string& name, const std::string& bytes) {
    qeltest::WriteFileBytes(scratch_.file(name), bytes);
    ::chmod(scratch_.file(name).c_str(), 0644);
    return scratch_.file(name);
  }

  // Plants the note text as the other user.
  void PlantNote(const std::string& text) {
    ShellAsOtherUser("cp " + PutInScratch("note", text) + " " + inst_.OnC("OFF/7.REPLACE"));
  }
  // The user's own bytes as a complete new file 7.DAT/7.idx.
  void PlantNewFiles() {
    const std::string bytes = PutInScratch("bytes", "the user's bytes");
    ShellAsOtherUser("cp " + bytes + " " + inst_.OnC("OFF/7.DAT") + " && cp " + bytes + " " + inst_.OnC("OFF/7.idx"));
  }

  static std::string Moving(const std::string& original, const std::string& testVal, const std::string& doneList,
                            const std::string& lastStep) {
    return "Phase=Moving\r\nTempDat=C:\\OFF\\7.DAT\r\nTempIdx=C:\\OFF\\7.idx\r\nOriginalDat=" + original +
           ".DAT\r\nOriginalIdx=" + original + ".idx\r\nBackupDat=C:\\OFF\\8.DAT\r\nBackupIdx=C:\\OFF\\8.idx\r\n" +
           "FileNo=9\r\nTestVal=" + testVal + "\r\nDoneList=" + doneList + "\r\nLastStep=" + lastStep + "\r\nEnd=1\r\n";
  }
  static std::string Filling(const std::string& base) {
    return "Phase=Filling\r\nTempDat=" + base + ".DAT\r\nTempIdx=" + base + ".idx\r\nEnd=1\r\n";
  }

  qeltest::ScratchFolder scratch_;
  std::string script_;
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
};

TEST_F(PatchPlantedNotes, ANoteThatBreaksTheRulesIsSetAsideAndNothingItNamesIsTouched) {
  const std::string prog = inst_.OnC("PROG");
  const struct {
    const char* what;
    std::function<void()> plant;
    std::u16string why;
  } cases[] = {
      {"temporary files of the program folder",
       [&] { PlantNote(Filling("C:\\PROG\\VORNIX")); },
       u"Name außerhalb des Ordners: C:\\PROG\\VORNIX.DAT"},
      {"native absolute names",
       [&] { PlantNote(Filling(prog + "/VORNIX")); },
       u"Name außerhalb des Ordners: " + Utf8ToUnicode(prog) + u"/VORNIX.DAT"},
      {"a name that climbs out with ..",
       [&] { PlantNote(Filling("C:\\OFF\\..\\PROG\\VORNIX")); },
       u"Name außerhalb des Ordners: C:\\OFF\\..\\PROG\\VORNIX.DAT"},
      {"the database as its temporary file",
       [&] { PlantNote(Filling("C:\\OFF\\ART")); },
       u"Name nicht von der Form der Ersetzung: C:\\OFF\\ART.DAT"},
      {"moves that replace a file of the program folder",
       [&] {
         PlantNewFiles();
         PlantNote(Moving("C:\\PROG\\VORNIX", "X", "C:\\PROG\\PATCHINF.INI", "0"));
       },
       u"Name außerhalb des Ordners: C:\\PROG\\VORNIX.DAT"},
      {"the administrator's item recorded as done",
       [&] {
         PlantNewFiles();
         PlantNote(Moving("C:\\OFF\\ART", "SHIFT", "C:\\PROG\\PATCHINF.INI", "1"));
       },
       u"Patch SHIFT hat diese Ersetzung nicht angekündigt"},
      {"an item of its own written into the done list",
       [&] {
         PlantNewFiles();
         PlantNote(Moving("C:\\OFF\\ART", "SECURITYFIX", "C:\\PROG\\PATCHINF.INI", "1"));
       },
       u"Patch SECURITYFIX hat diese Ersetzung nicht angekündigt"},
      {"a done list outside",
       [&] {
         PlantNewFiles();
         PlantNote(Moving("C:\\OFF\\ART", "ANYTHING", "C:\\PROG\\SETTINGS.INI", "1"));
       },
       u"nicht die Liste der erledigten Patches dieser Installation: C:\\PROG\\SETTINGS.INI"},
      {"its new data file a link to the program folder",
       [&] {
         ShellAsOtherUser("ln -s " + prog + "/VORNIX.DLL " + inst_.OnC("OFF/7.DAT") + " && ln -s " + prog +
                          "/VORNIX.idx " + inst_.OnC("OFF/7.idx"));
         PlantNote(Moving("C:\\OFF\\ART", "X", "C:\\PROG\\PATCHINF.INI", "0"));
       },
       u"keine gewöhnliche Datei: c:\\off\\7.DAT"},
      {"its new files second names of an engine file outside",
       [&] {
         // Made by root here: the user of an installation without the
         // kernel's hard-link protection (or of a file he may write) can.
         ASSERT_EQ(::link((prog + "/OTHER.DAT").c_str(), inst_.OnC("OFF/7.DAT").c_str()), 0);
         ASSERT_EQ(::link((prog + "/OTHER.idx").c_str(), inst_.OnC("OFF/7.idx").c_str()), 0);
         PlantNote(Moving("C:\\OFF\\ART", "X", "C:\\PROG\\PATCHINF.INI", "0"));
       },
       u"Datei mit mehr als einem Namen, ein harter Link: c:\\off\\7.DAT"},
      {"the note a link",
       [&] { ShellAsOtherUser("ln -s " + prog + "/SETTINGS.INI " + inst_.OnC("OFF/7.REPLACE")); },
       u"keine gewöhnliche Datei (ein Verweis, eine FIFO oder ein Gerät)"},
      {"a note beyond any size a run writes",
       [&] { PlantNote(Filling("C:\\OFF\\7") + std::string(70000, 'x')); },
       u"zu groß oder nicht lesbar"},
      {"the note a FIFO", [&] { ShellAsOtherUser("mkfifo " + inst_.OnC("OFF/7.REPLACE")); },
       u"keine gewöhnliche Datei (ein Verweis, eine FIFO oder ein Gerät)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    // The program folder but for the run's own bookkeeping.
    auto programFiles = [&] {
      std::map<std::string, std::string> files = Snapshot(prog);
      for (const char* own : {"PATCHINF.INI", ".PATCHINF.INI.lock", "PATCHINF.LCK", "patchfai.txt"}) files.erase(own);
      return files;
    };
    const std::map<std::string, std::string> program = programFiles();
    c.plant();
    const std::map<std::string, std::string> planted = Snapshot(inst_.OnC("OFF"));

    EXPECT_NO_THROW(Run(script_));
    EXPECT_EQ(programFiles(), program) << "no file of the program folder changed";
    EXPECT_EQ(fs::exists(inst_.OnC("PROG/PATCHINF.INI")) ? PatchInfo() : "", "[DonePatches]\r\nSHIFT=1\r\n");
    const std::vector<std::string> texts = Texts("OFF/ART.DAT", 10, 5);
    EXPECT_EQ(texts.size(), 50u);
    for (size_t i = 0; i < texts.size(); ++i) {
      char once[24];  // room for any number (the compiler warns of a cut otherwise)
      std::snprintf(once, sizeof once, "tt%03zu", i + 1);
      EXPECT_EQ(texts[i], once) << "every record changed once";
    }
    const std::map<std::string, std::string> after = Snapshot(inst_.OnC("OFF"));
    for (const auto& [name, bytes] : planted) {
      if (name == "ART.DAT" || name == "ART.idx") continue;
      const std::string now = name == "7.REPLACE" ? "7.REPLACE.refused" : name;
      EXPECT_EQ(after.count(now), 1u) << now;
      if (after.count(now) == 1) {
        EXPECT_EQ(after.at(now), bytes) << now << " is as it was";
      }
    }
    EXPECT_EQ(after.count("7.REPLACE"), 0u);
    const std::vector<std::string> lines = inst_.FailureLines();
    EXPECT_EQ(lines.size(), 1u);
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].rfind(Ansi(u"SHIFT Ersetzungsnotiz zurückgewiesen (" + c.why +
                                  u"): c:\\off\\7.REPLACE beiseitegelegt als c:\\off\\7.REPLACE.refused 0 "),
                             0),
              0u)
        << lines[0];
    }
  }
}

// ---- The copy of an in-place item swapped by another user ---------------------

// A file of root's outside the data folder (mode 0600, an old time) that
// a user of the data folder names by a link he puts in place of the copy.
class PatchSwappedCopy : public PatchPlantedNotes {
 protected:
  void SetUp() override {
    PatchPlantedNotes::SetUp();
    secret_ = inst_.OnC("PROG/SECRET");
    qeltest::WriteFileBytes(secret_, "root's own bytes");
    ::chmod(secret_.c_str(), 0600);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, secret_.c_str(), old, 0);
    ASSERT_EQ(::stat(secret_.c_str(), &secretBefore_), 0);
  }

  // The link put over the copy 0.DAT, as the other user.
  void SwapTheCopy() { ShellAsOtherUser("ln -s " + secret_ + " " + inst_.OnC("OFF/.x") + " && mv -f " +
                                        inst_.OnC("OFF/.x") + " " + inst_.OnC("OFF/0.DAT")); }

  void ExpectSecretUntouched() {
    struct stat now {};
    ASSERT_EQ(::stat(secret_.c_str(), &now), 0);
    EXPECT_EQ(qeltest::ReadFileBytes(secret_), "root's own bytes");
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    EXPECT_EQ(now.st_uid, secretBefore_.st_uid);
    EXPECT_EQ(now.st_gid, secretBefore_.st_gid);
    EXPECT_EQ(now.st_mtim.tv_sec, secretBefore_.st_mtim.tv_sec);
    // Any change of its rights, owner or times (to the same values too).
    EXPECT_EQ(now.st_ctim.tv_sec, secretBefore_.st_ctim.tv_sec);
    EXPECT_EQ(now.st_ctim.tv_nsec, secretBefore_.st_ctim.tv_nsec);
  }
  bool ItemDone() { return fs::exists(inst_.OnC("PROG/PATCHINF.INI")) && PatchInfo().find("SHIFT=1") != std::string::npos; }
  // ART.DAT with `records` records (K001 ...), as Prepare makes it.
  void PrepareRecords(int records) {
    Prepare();
    records_ = records;
    fs::remove(inst_.OnC("OFF/ART.DAT"));
    fs::remove(inst_.OnC("OFF/ART.idx"));
    std::vector<std::string> keys;
    for (int i = 1; i <= records; ++i) {
      const std::string number = std::to_string(i);
      keys.push_back("K" + std::string(3 - number.size(), '0') + number);
    }
    MakeFile("OFF/ART.DAT", keys, 9);
  }
  bool EveryRecordOnce() {
    const std::vector<std::string> texts = Texts("OFF/ART.DAT", 10, 5);
    if (texts.size() != static_cast<size_t>(records_)) return false;
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      if (texts[i] != "tt" + std::string(3 - number.size(), '0') + number) return false;
    }
    return true;
  }
  bool IsPlainFile(const std::string& relative) { return fs::is_regular_file(fs::symlink_status(inst_.OnC(relative))); }

  std::string secret_;
  struct stat secretBefore_ {};
  int records_ = 50;
};

// The link put over the copy while its records are written, or just before
// its moves: the copy is not the file made any more, so it is never moved
// in. The item is refused (the run ends with the reason, the item is not
// recorded), the file stays byte for byte, and the file the link names is
// neither changed nor given other rights or times. The next run, with
// nobody swapping, changes every record once.
TEST_F(PatchSwappedCopy, ACopySwappedForALinkIsNeverMovedIn) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  patchtest::RecordRewriteHook at10(engine_, 10);
  const struct {
    const char* when;
    std::string why;
  } cases[] = {
      {"while the records are written", "Kopie ist nicht mehr die angelegte Datei: C:\\OFF\\0.DAT"},
      {"as the moves are announced", "Datei kann nicht ersetzt werden: C:\\OFF\\ART.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    Prepare();
    const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
    at10.Reset(nullptr);
    ReplacementNote::WriteObserver previous;
    if (c.why.rfind("Kopie", 0) == 0)
      at10.Reset([&] { SwapTheCopy(); });
    else
      previous = ReplacementNote::SetWriteObserver([&](int32_t write, bool inPlace) {
        if (write == 2 && !inPlace) SwapTheCopy();
      });
    try {
      Run(script_);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message()), c.why);
    }
    ReplacementNote::SetWriteObserver(std::move(previous));
    ExpectSecretUntouched();
    EXPECT_EQ(Snapshot(inst_.OnC("OFF")), before) << "ART.DAT and ART.idx as they were, nothing beside them";
    EXPECT_TRUE(IsPlainFile("OFF/ART.DAT") && IsPlainFile("OFF/ART.idx"));
    EXPECT_FALSE(ItemDone());
    EXPECT_FALSE(inst_.FailureLines().empty()) << "the refusal is reported";

    at10.Reset(nullptr);
    EXPECT_NO_THROW(Run(script_));
    EXPECT_TRUE(ItemDone());
    EXPECT_TRUE(EveryRecordOnce());
  }
}

// The other user waits for the copy to appear and renames a link over it
// at once, at whatever moment of the run that is; 12 runs of root's. In
// every run the file the link names keeps its bytes, rights and times, and
// the item either changed every record once (recorded) or nothing
// (refused, the file byte for byte, not recorded).
TEST_F(PatchSwappedCopy, AUserSwappingTheCopyAtAnyMomentChangesNothingOutsideTheFolder) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  const std::string signals = inst_.OnC("SIG");
  fs::create_directories(signals);
  ::chmod(signals.c_str(), 0777);
  const std::string attacker = PutInScratch(
      "swap.sh", "cd " + inst_.OnC("OFF") + " || exit 1\n: > " + signals +
                     "/ready\ni=0\nwhile [ ! -e 0.DAT ] && [ $i -lt 300000 ]; do i=$((i+1)); done\n"
                     "ln -s " + secret_ + " .x && mv -f .x 0.DAT\n");
  constexpr int kRuns = 12;
  int sound = 0, changed = 0, refused = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    PrepareRecords(900);
    fs::remove(signals + "/ready");
    const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
    std::vector<std::string> line = qeltest::AsUser(kOtherUser, scratch_.path(), {"/bin/sh", attacker});
    const std::string program = line.front();
    line.erase(line.begin());
    platform::ProcessId process = 0;
    ASSERT_TRUE(platform::StartProcess(program, line, "", &process));
    for (int wait = 0; wait < 500 && !fs::exists(signals + "/ready"); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
      Run(script_);
    } catch (const Exception&) {
      // Refused: checked below.
    }
    uint32_t code = 0;
    EXPECT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
    ExpectSecretUntouched();
    const bool secretKept = !HasFailure();
    const bool plain = IsPlainFile("OFF/ART.DAT") && IsPlainFile("OFF/ART.idx");
    const bool done = plain && ItemDone() && EveryRecordOnce();
    const std::map<std::string, std::string> now = Snapshot(inst_.OnC("OFF"));
    const bool untouched = plain && !ItemDone() && now.count("ART.DAT") == 1 && now.count("ART.idx") == 1 &&
                           now.at("ART.DAT") == before.at("ART.DAT") && now.at("ART.idx") == before.at("ART.idx");
    EXPECT_TRUE(done || untouched) << "a plain file " << plain << ", done " << ItemDone() << ", every record once "
                                   << EveryRecordOnce();
    if (secretKept && (done || untouched)) ++sound;
    changed += done ? 1 : 0;
    refused += untouched ? 1 : 0;
  }
  EXPECT_EQ(sound, kRuns) << "sound runs; " << changed << " changed every record once, " << refused << " refused";
}

// ---- Names another user plants where the run makes its temporaries -------------

// Root's record file outside the data folder (PROG/SECRET.DAT and .idx, of
// ART.DAT's layout, mode 0600, an old time), which a user of the data
// folder names by links he puts where root's run makes or opens its
// temporary files.
class PatchPlantedNames : public PatchSwappedCopy {
 protected:
  void SetUp() override {
    PatchSwappedCopy::SetUp();
    MakeFile("PROG/SECRET.DAT", {"S001", "S002", "S003"}, 9);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"PROG/SECRET.DAT", "PROG/SECRET.idx"}) {
      ::chmod(inst_.OnC(name).c_str(), 0600);
      ::utimensat(AT_FDCWD, inst_.OnC(name).c_str(), old, 0);
      struct stat st {};
      ASSERT_EQ(::stat(inst_.OnC(name).c_str(), &st), 0);
      records_[name] = {qeltest::ReadFileBytes(inst_.OnC(name)), st};
    }
  }

  // As the other user: links to the secret record file at the copy's or
  // temporary file's names in OFF (<n>.DAT, <n>.idx), what was there kept
  // as .kept.DAT and .kept.idx.
  void LinkToSecret(const std::string& base) {
    std::string command;
    for (const char* ext : {"DAT", "idx"}) {
      const std::string at = inst_.OnC("OFF/" + base + "." + ext);
      command += "{ [ ! -e " + at + " ] || mv " + at + " " + inst_.OnC(std::string("OFF/.kept.") + ext) + "; } && ln -s " +
                 inst_.OnC(std::string("PROG/SECRET.") + ext) + " " + at + " && ";
    }
    ShellAsOtherUser(command + "true");
  }
  // As the other user: what LinkToSecret kept renamed back over the links.
  void PutBack(const std::string& base) {
    ShellAsOtherUser("mv -f " + inst_.OnC("OFF/.kept.DAT") + " " + inst_.OnC("OFF/" + base + ".DAT") + " && mv -f " +
                     inst_.OnC("OFF/.kept.idx") + " " + inst_.OnC("OFF/" + base + ".idx"));
  }

  // The secret record file keeps its bytes, rights, owner and times (its
  // change time too: no chmod or utime of it, to the same values either).
  void ExpectSecretRecordsUntouched() {
    for (const auto& [name, was] : records_) {
      struct stat now {};
      ASSERT_EQ(::lstat(inst_.OnC(name).c_str(), &now), 0) << name;
      EXPECT_TRUE(qeltest::ReadFileBytes(inst_.OnC(name)) == was.bytes) << name << " keeps its bytes";
      EXPECT_EQ(now.st_mode, was.st.st_mode) << name;
      EXPECT_EQ(now.st_uid, was.st.st_uid) << name;
      EXPECT_EQ(now.st_mtim.tv_sec, was.st.st_mtim.tv_sec) << name;
      EXPECT_EQ(now.st_ctim.tv_sec, was.st.st_ctim.tv_sec) << name;
      EXPECT_EQ(now.st_ctim.tv_nsec, was.st.st_ctim.tv_nsec) << name;
    }
  }

  // After a run that a planted name disturbed: the item either changed
  // every record of ART once and is recorded, or it was refused with a
  // report and ART is byte for byte as it was, not recorded. Either way ART
  // is made of plain files.
  void ExpectDoneOrRefused(const std::map<std::string, std::string>& before, const std::string& testVal) {
    ASSERT_TRUE(IsPlainFile("OFF/ART.DAT") && IsPlainFile("OFF/ART.idx")) << "never a link moved in";
    const bool recorded =
        fs::exists(inst_.OnC("PROG/PATCHINF.INI")) && PatchInfo().find(testVal + "=1") != std::string::npos;
    if (recorded) {
      EXPECT_TRUE(EveryRecordOnce());
      return;
    }
    const std::map<std::string, std::string> now = Snapshot(inst_.OnC("OFF"));
    EXPECT_TRUE(now.at("ART.DAT") == before.at("ART.DAT") && now.at("ART.idx") == before.at("ART.idx"))
        << "ART as it was";
    EXPECT_FALSE(inst_.FailureLines().empty()) << "the refusal is reported";
  }

  struct Was {
    std::string bytes;
    struct stat st;
  };
  std::map<std::string, Was> records_;
};

// The engine's open of the in-place copy, wrapped: the other user swaps
// the copy for links to the secret just before the open and back just
// after, so that every look at the copy's name, before the open and after
// it, finds the copy made.
using OpenFn = int32_t (*)(int32_t, const char*);
OpenFn g_engineOpen = nullptr;
std::function<void(bool before, const std::string& name)> g_aroundOpen;

// What each wrapped open answered (for a test that follows the files).
std::function<void(const std::string& name, int32_t file)> SwappingOpenResults;

int32_t SwappingOpen(int32_t task, const char* name) {
  if (g_aroundOpen) g_aroundOpen(true, name);
  const int32_t result = g_engineOpen(task, name);
  if (g_aroundOpen) g_aroundOpen(false, name);
  if (SwappingOpenResults) SwappingOpenResults(name, result);
  return result;
}

TEST_F(PatchPlantedNames, ACopySwappedForLinksAroundTheEnginesOpenIsNeverWritten) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
  g_engineOpen = reinterpret_cast<OpenFn>(engine_.ReplaceEntry("IdxOpen", reinterpret_cast<void*>(&SwappingOpen)));
  int swaps = 0;
  g_aroundOpen = [&](bool beforeOpen, const std::string& name) {
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "\\0.DAT") != 0) return;
    if (beforeOpen) {
      LinkToSecret("0");
      ++swaps;
    } else {
      PutBack("0");
    }
  };
  try {
    Run(script_);
  } catch (const Exception&) {
    // Refused: checked below.
  }
  g_aroundOpen = nullptr;
  engine_.ReplaceEntry("IdxOpen", reinterpret_cast<void*>(g_engineOpen));
  EXPECT_GT(swaps, 0) << "the copy was opened by the engine";
  ExpectSecretRecordsUntouched();
  ExpectDoneOrRefused(before, "SHIFT");
}

// The engine's close, wrapped as its open is above.
using CloseFn = int32_t (*)(int32_t, int32_t);
CloseFn g_engineClose = nullptr;
std::function<void(int32_t file)> g_beforeClose;

int32_t WatchedClose(int32_t task, int32_t file) {
  if (g_beforeClose) g_beforeClose(file);
  return g_engineClose(task, file);
}

// The engine's changes of a record, wrapped the same way.
using ChangeFn = int32_t (*)(int32_t, int32_t, void*, int32_t*);
using DeleteFn = int32_t (*)(int32_t, int32_t, void*);
ChangeFn g_engineReWriteWrite = nullptr;
DeleteFn g_engineDelete = nullptr;
std::function<void(int32_t file)> g_beforeChange;

int32_t WatchedReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  if (g_beforeChange) g_beforeChange(file);
  return g_engineReWriteWrite(task, file, buffer, position);
}
int32_t WatchedDelete(int32_t task, int32_t file, void* buffer) {
  if (g_beforeChange) g_beforeChange(file);
  return g_engineDelete(task, file, buffer);
}

// A file of the other user's own instead of links: a plain record file of
// one name (a copy of ART, his) put at the copy's names just before the
// engine opens the copy and taken away again (the copy put back) just
// after; put there again while the records are written and taken away as
// the copy is closed, so that every look at the names, before and after
// the opens and at the end, finds the copy made. The engine's open is told the copy's identity and refuses his
// file: nothing is written into it, and the unchanged copy is never moved
// in and recorded done.
TEST_F(PatchPlantedNames, ACopySwappedForAnotherUsersFileAroundTheEnginesOpenIsNeverWritten) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
  std::map<std::string, std::string> his;
  for (const char* ext : {"DAT", "idx"}) {
    const std::string mine = inst_.OnC(std::string("OFF/.his.") + ext);
    fs::copy_file(inst_.OnC(std::string("OFF/ART.") + ext), mine);
    ASSERT_EQ(::chown(mine.c_str(), kOtherUser.uid, kInstallationGroup), 0);
    ::chmod(mine.c_str(), 0664);
    his[ext] = qeltest::ReadFileBytes(mine);
  }
  // As the other user: his file at the copy's names (the copy kept aside),
  // or the copy back.
  auto swap = [&](bool in) {
    std::string command;
    for (const char* ext : {"DAT", "idx"}) {
      const std::string at = inst_.OnC(std::string("OFF/0.") + ext);
      const std::string kept = inst_.OnC(std::string("OFF/.kept.") + ext);
      const std::string mine = inst_.OnC(std::string("OFF/.his.") + ext);
      command += in ? "mv " + at + " " + kept + " && mv " + mine + " " + at + " && "
                    : "mv " + at + " " + mine + " && mv " + kept + " " + at + " && ";
    }
    EXPECT_EQ(ShellAsOtherUser(command + "true"), 0);
  };
  g_engineOpen = reinterpret_cast<OpenFn>(engine_.ReplaceEntry("IdxOpen", reinterpret_cast<void*>(&SwappingOpen)));
  g_engineClose = reinterpret_cast<CloseFn>(engine_.ReplaceEntry("IdxClose", reinterpret_cast<void*>(&WatchedClose)));
  g_engineReWriteWrite = reinterpret_cast<ChangeFn>(
      engine_.ReplaceEntry("IdxReWriteWrite", reinterpret_cast<void*>(&WatchedReWriteWrite)));
  g_engineDelete = reinterpret_cast<DeleteFn>(engine_.ReplaceEntry("IdxDelete", reinterpret_cast<void*>(&WatchedDelete)));
  bool swapped = false;
  bool writing = false;
  int swaps = 0;
  std::set<int32_t> copies;
  g_aroundOpen = [&](bool beforeOpen, const std::string& name) {
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "\\0.DAT") != 0) return;
    if (beforeOpen != swapped) {
      swap(beforeOpen);
      swapped = beforeOpen;
      if (beforeOpen) ++swaps;
    }
  };
  g_beforeChange = [&](int32_t file) {
    if (!writing && copies.count(file) != 0) {
      writing = true;
      swap(true);
      swapped = true;
    }
  };
  SwappingOpenResults = [&](const std::string& name, int32_t file) {
    if (file > 0 && name.size() >= 6 && name.compare(name.size() - 6, 6, "\\0.DAT") == 0) copies.insert(file);
  };
  g_beforeClose = [&](int32_t file) {
    if (swapped && copies.count(file) != 0) {
      swap(false);
      swapped = false;
    }
  };
  try {
    Run(script_);
  } catch (const Exception&) {
    // Refused: checked below.
  }
  if (swapped) swap(false);
  g_aroundOpen = nullptr;
  g_beforeClose = nullptr;
  g_beforeChange = nullptr;
  SwappingOpenResults = nullptr;
  engine_.ReplaceEntry("IdxOpen", reinterpret_cast<void*>(g_engineOpen));
  engine_.ReplaceEntry("IdxClose", reinterpret_cast<void*>(g_engineClose));
  engine_.ReplaceEntry("IdxReWriteWrite", reinterpret_cast<void*>(g_engineReWriteWrite));
  engine_.ReplaceEntry("IdxDelete", reinterpret_cast<void*>(g_engineDelete));
  EXPECT_GT(swaps, 0) << "the copy was opened by the engine";
  for (const char* ext : {"DAT", "idx"})
    EXPECT_TRUE(qeltest::ReadFileBytes(inst_.OnC(std::string("OFF/.his.") + ext)) == his[ext])
        << "the other user's file keeps its bytes (" << ext << ")";
  ExpectDoneOrRefused(before, "SHIFT");
}

// A rebuild's temporary file: the moment its note appears, the other user
// puts links to the secret record file at the names the note gives
// (0.DAT, 0.idx). The run never makes, fills or moves in anything through
// them: the secret keeps its bytes and times, ART.DAT stays a plain file,
// and the item is either done over plain files or refused and reported.
TEST_F(PatchPlantedNames, LinksAtARebuildsTemporaryNamesLeadNowhere) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  const std::string rebuild = Script(
      "[Patch0]\r\nTestVal=REBUILD\r\nInpFile=ART.DAT,0,0,0\r\nOutFile=ART.DAT,5,0,0\r\n"
      "Action0=10,0,0,30,0,0,1,1,0,4,1,\r\nAction1=2\r\nAction2=4,1,1,10,11,4\r\n",
      "REBUILD.INI");
  const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
  int planted = 0;
  ReplacementNote::WriteObserver previous = ReplacementNote::SetWriteObserver([&](int32_t write, bool inPlace) {
    if (write == 1 && inPlace) {
      LinkToSecret("0");
      ++planted;
    }
  });
  try {
    Run(rebuild);
  } catch (const Exception&) {
    // Refused: checked below.
  }
  ReplacementNote::SetWriteObserver(std::move(previous));
  EXPECT_EQ(planted, 1);
  ExpectSecretRecordsUntouched();
  ASSERT_TRUE(IsPlainFile("OFF/ART.DAT") && IsPlainFile("OFF/ART.idx")) << "never a link moved in";
  const bool recorded = fs::exists(inst_.OnC("PROG/PATCHINF.INI")) && PatchInfo().find("REBUILD=1") != std::string::npos;
  if (recorded) {
    EXPECT_EQ(State("OFF/ART.DAT").recLen, 30);
    EXPECT_TRUE(EveryRecordOnce());
  } else {
    EXPECT_TRUE(Snapshot(inst_.OnC("OFF")).at("ART.DAT") == before.at("ART.DAT")) << "ART as it was";
    EXPECT_FALSE(inst_.FailureLines().empty()) << "the refusal is reported";
  }
}

// The copy of an in-place item never carries set-id bits: a file a user
// made a set-id program (here of his own) gives root's run no set-id copy
// under another owner, neither while the records are written nor after.
TEST_F(PatchPlantedNames, TheCopyOfAnInPlaceItemNeverCarriesSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner";
  // The data folder and the file the installation group's.
  ASSERT_EQ(::chown(inst_.OnC("OFF").c_str(), 0, kInstallationGroup), 0);
  for (const char* name : {"OFF/ART.DAT", "OFF/ART.idx"}) {
    ASSERT_EQ(::chown(inst_.OnC(name).c_str(), kOtherUser.uid, kInstallationGroup), 0);
    ASSERT_EQ(::chmod(inst_.OnC(name).c_str(), 06775), 0);
  }
  patchtest::RecordRewriteHook at10(engine_, 10);
  std::map<std::string, mode_t> during;
  at10.Reset([&] {
    for (const char* name : {"OFF/0.DAT", "OFF/0.idx"}) {
      struct stat st {};
      if (::lstat(inst_.OnC(name).c_str(), &st) == 0) during[name] = st.st_mode & 07777;
    }
  });
  Run(script_);
  at10.Reset(nullptr);
  EXPECT_EQ(during, (std::map<std::string, mode_t>{{"OFF/0.DAT", 0775}, {"OFF/0.idx", 0775}}));
  EXPECT_TRUE(EveryRecordOnce());
  for (const char* name : {"OFF/ART.DAT", "OFF/ART.idx"}) {
    struct stat st {};
    ASSERT_EQ(::stat(inst_.OnC(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0775u) << name;
  }
}

// The other user watches the folder and renames a link over the copy at
// the first write into it, while its bytes are still being written (a data
// file of 20 megabytes): the copy's rights and times go to the copy made,
// through its descriptor, never to what its name shows. The link names a
// file outside that the run's own rights could change (root takes the
// installation user's rights in the data folder: a file of that user's),
// which keeps its bytes, rights and times in every round.
TEST_F(PatchPlantedNames, ACopySwappedWhileItIsWrittenChangesNothingOutside) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to act as another user";
  ASSERT_EQ(::chown(secret_.c_str(), kSiteUser, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::stat(secret_.c_str(), &secretBefore_), 0);
  // 20 megabytes of records.
  const std::string big = inst_.OnC("OFF/BIG.DAT");
  ASSERT_NO_FATAL_FAILURE(MakeBigFile(big, 50000, 400));
  for (const char* name : {"OFF/BIG.DAT", "OFF/BIG.idx"}) ::chmod(inst_.OnC(name).c_str(), 0666);
  const std::map<std::string, std::string> original = Snapshot(inst_.OnC("OFF"));
  const std::string script = Script(kShiftBig);
  const std::string swapper = scratch_.Add(std::string(QEL_TEST_HELPER_DIR) + "/swap_on_write");
  const std::string signals = inst_.OnC("SIG");
  fs::create_directories(signals);
  ::chmod(signals.c_str(), 0777);
  const std::string ready = signals + "/ready";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    ::chmod(inst_.OnC("OFF").c_str(), 0777);
    for (const auto& [name, bytes] : original) {
      qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), bytes);
      ::chmod(inst_.OnC("OFF/" + name).c_str(), 0666);
    }
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    fs::remove(ready);
    std::vector<std::string> line =
        qeltest::AsUser(kOtherUser, scratch_.path(), {swapper, inst_.OnC("OFF"), "0.DAT", secret_, ready});
    const std::string program = line.front();
    line.erase(line.begin());
    platform::ProcessId process = 0;
    ASSERT_TRUE(platform::StartProcess(program, line, "", &process));
    for (int wait = 0; wait < 500 && !fs::exists(ready); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));
    try {
      Run(script);
    } catch (const Exception&) {
      // Refused: checked below.
    }
    uint32_t code = 0;
    EXPECT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
    EXPECT_EQ(code, 0u) << "the copy was swapped";
    ExpectSecretUntouched();
    const bool done = fs::exists(inst_.OnC("PROG/PATCHINF.INI")) && PatchInfo().find("SHIFT=1") != std::string::npos;
    EXPECT_FALSE(done) << "a copy swapped away is never moved in";
    EXPECT_TRUE(qeltest::ReadFileBytes(big) == original.at("BIG.DAT")) << "BIG.DAT as it was";
  }
}

// ---- The item lock -------------------------------------------------------------

class PatchItemLock : public PatchPlantedNotes {
 protected:
  std::string LockFile() { return inst_.OnC("PROG/PATCHINF.LCK"); }
  // The lock helper as the other user, from the scratch folder.
  std::unique_ptr<qeltest::PeerProcess> Holder() {
    const std::string holder = scratch_.Add(std::string(QEL_TEST_HELPER_DIR) + "/patch_lock_holder");
    std::vector<std::string> line =
        qeltest::CanRunAsOtherUsers() ? qeltest::AsUser(kOtherUser, scratch_.path(), {holder}) : std::vector{holder};
    const std::string program = line.front();
    line.erase(line.begin());
    return std::make_unique<qeltest::PeerProcess>(program, line);
  }
};

// The lock file is made for the installation's group alone (the done
// list's folder's group, rights 0660 whatever the umask); one an earlier
// version made readable for everybody loses the others' rights. A user
// outside the group cannot even open it.
TEST_F(PatchItemLock, TheLockFileIsTheInstallationsGroupsAlone) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(inst_.OnC("PROG").c_str(), 0, kInstallationGroup), 0);
  }
  const mode_t old = ::umask(022);
  Run(script_);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(LockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_gid, kInstallationGroup);
  }

  ASSERT_EQ(::chmod(LockFile().c_str(), 0644), 0);
  fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
  Run(script_);
  ASSERT_EQ(::stat(LockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u) << "an old lock file loses the others' rights";

  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and /usr/bin/setpriv to try the lock as another user";
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  EXPECT_EQ(holder->Ask("lock " + LockFile() + " " + std::to_string(cPatchItemClaim::lockOffset(u"SHIFT"))),
            "err 13");
}

// A user who may read the lock file holds a shared lock on an item's byte:
// the administrator's run waits no longer than the engine's dead-lock
// time-out (scaled here), then reports the item's failure naming the file
// and ends without recording it; the next run, once the lock is gone,
// runs the item.
TEST_F(PatchItemLock, AClaimTakenByAnotherUserFailsTheItemAfterTheDeadLockTimeOut) {
  qeltest::WriteFileBytes(LockFile(), "");
  ASSERT_EQ(::chmod(LockFile().c_str(), 0644), 0);  // as an earlier version made it
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  ASSERT_EQ(holder->Ask("lock " + LockFile() + " " + std::to_string(cPatchItemClaim::lockOffset(u"SHIFT"))),
            "locked");
  {
    qeltest::ScopedTimeScale fast(0.001);
    const auto start = platform::TickCount64();
    try {
      Run(script_);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message()), "Patchsperre kann nicht gesetzt werden: C:\\PROG\\PATCHINF.LCK Lasterror 33");
    }
    EXPECT_GE(platform::TickCount64() - start, cPatchItemClaim::kTimeoutMs) << "waited the whole time-out";
  }
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SHIFT Patchsperre kann nicht gesetzt werden: C:\\PROG\\PATCHINF.LCK Lasterror 33 33 ", 0),
            0u)
      << lines[0];
  EXPECT_FALSE(fs::exists(inst_.OnC("PROG/PATCHINF.INI"))) << "the item is not recorded";
  EXPECT_EQ(Texts("OFF/ART.DAT", 10, 4)[0], "t001") << "nor run";

  holder.reset();
  Run(script_);
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
  EXPECT_EQ(Texts("OFF/ART.DAT", 10, 5)[0], "tt001");
}

// The lock file a second name of a file elsewhere (root's, mode 0600): the
// run refuses it before any item, says so, and ends; the file keeps its
// rights and group, and nothing is patched or recorded.
TEST_F(PatchItemLock, ALockFileWithASecondNameIsRefusedAndKeepsItsRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files other groups";
  const std::string outside = scratch_.file("outside");
  qeltest::WriteFileBytes(outside, "root's own lock");
  ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
  inst_.Write("PROG/PATCHINF.INI", "[DonePatches]\r\n");
  ASSERT_EQ(::chown(inst_.OnC("PROG/PATCHINF.INI").c_str(), 0, kInstallationGroup), 0);
  ASSERT_EQ(::link(outside.c_str(), LockFile().c_str()), 0);
  const std::string text =
      "Patchsperre zurückgewiesen (Datei mit mehr als einem Namen, ein harter Link): C:\\PROG\\PATCHINF.LCK";
  try {
    Run(script_);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), text);
  }
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "its rights kept";
  EXPECT_EQ(st.st_gid, 0u) << "its group kept";
  EXPECT_EQ(qeltest::ReadFileBytes(outside), "root's own lock");
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SHIFT " + patchtest::Ansi(text) + " 1920 ", 0), 0u) << lines[0];
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\n") << "nothing recorded";
  EXPECT_EQ(Texts("OFF/ART.DAT", 10, 4)[0], "t001") << "nothing patched";
}

}  // namespace

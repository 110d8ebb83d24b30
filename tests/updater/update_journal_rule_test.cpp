// Update journals planted by another user in a "TMPUpdate" that every user
// may write: the administrator's next start (of the menu or of Tolvane)
// reads the journal as untrusted input, sets one that breaks the rule aside
// with a message naming it, and touches nothing it names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "updater/update_journal.h"
#include "updater/update_journal_reader.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/sanitizer.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/site_user.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;
using Outcome = platform::InterruptedUpdate::Outcome;

const std::string kTolvane = std::string(QEL_BUILD_DIR) + "/program/Tolvane";
constexpr uid_t kUser = 41311;
// The installation's largest package in these tests: 1 MB.
constexpr int64_t kMaxPackageBytes = int64_t{1} << 20;

std::string Replaced(std::string text, const std::string& token, const std::string& by) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
    text.replace(at, token.size(), by);
  return text;
}

// A recovery's outcome, from a child process (a recovery that hangs or
// reads without end is ended there instead of hanging the suite).
struct Recovered {
  bool ended = false;  // false: killed by the alarm or by memory
  Outcome outcome = Outcome::kNone;
  std::string message;
};

class PlantedJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to plant files as another user";
    // The administrator's installation (mode 0755) with a "TMPUpdate" every
    // user may write, and a folder beside it that every user may write as
    // well (sticky, as /tmp) holding the administrator's files.
    ASSERT_EQ(::mkdir(inst_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmp_.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(out_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(out_.c_str(), 01777), 0);
    // Root's recovery takes the installation user's rights in "TMPUpdate":
    // here the planting user's, so that nothing but the rule stops it.
    site_ = std::make_unique<qeltest::ScopedSiteUser>(kUser);
    MakeFiles();
  }

  // The administrator's files, as they were before any case.
  void MakeFiles() {
    WriteFileBytes(inst_ + "/menu", "the administrator's menu");
    WriteFileBytes(inst_ + "/lib1.so", "the administrator's lib1.so");
    WriteFileBytes(out_ + "/v2.txt", "the administrator's v2.txt");
    WriteFileBytes(out_ + "/victim", "the administrator's victim");
    WriteFileBytes(out_ + "/.other.txt.QWERTY", "the administrator's .other.txt.QWERTY");
    WriteFileBytes(scratch_.file("hosts"), "the administrator's hosts");
  }

  std::string Expand(const std::string& text) const {
    return Replaced(Replaced(Replaced(Replaced(text, "<journal>", journal_), "<inst>", inst_), "<out>", out_), "<tmp>",
                    tmp_);
  }

  // The user plants: the journal text (if any) as the installation's journal
  // in "TMPUpdate", then runs the script.
  void Plant(const std::string& journal, const std::string& script) {
    std::string commands;
    if (!journal.empty()) {
      WriteFileBytes(scratch_.file("planted"), Expand(journal));
      ::chmod(scratch_.file("planted").c_str(), 0644);
      commands = "cat planted > '" + journal_ + "' || exit 1\n";
    }
    commands += Expand(script);
    const qeltest::ShellOutcome run = qeltest::RunScriptAs({kUser, kUser, {}}, "set -e\n" + commands, scratch_.path());
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }

  // Every file, folder and link below the scratch folder but "TMPUpdate",
  // with its bytes or its link target.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(scratch_.path());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      if (path == tmp_) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink()) entries[path] = "link to " + std::filesystem::read_symlink(it->path()).string();
      else if (it->is_regular_file()) entries[path] = ReadFileBytes(path);
      else entries[path] = "folder";
    }
    return entries;
  }

  // The administrator's next start, in a child process bounded in time and
  // memory.
  Recovered Recover() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      ::alarm(120);  // far beyond a sound recovery: only ends one that hangs
      // Not under AddressSanitizer, whose shadow memory no such limit holds
      // (its own allocations then fail); the alarm bounds a hang there.
      if (!qeltest::kAddressSanitizer) {
        const rlimit memory{size_t{512} << 20, size_t{512} << 20};
        ::setrlimit(RLIMIT_DATA, &memory);
      }
      try {
        const platform::InterruptedUpdate done = platform::FinishInterruptedUpdate(tmp_, inst_, kMaxPackageBytes);
        const std::string answer = std::to_string(static_cast<int>(done.outcome)) + "\n" + done.message;
        ssize_t ignored = ::write(pipe_fds[1], answer.data(), answer.size());
        (void)ignored;
      } catch (...) {
        ::_exit(3);  // out of memory: it read without end
      }
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Recovered recovered;
    recovered.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.empty();
    if (!recovered.ended) return recovered;
    const size_t lf = answer.find('\n');
    recovered.outcome = static_cast<Outcome>(std::stoi(answer.substr(0, lf)));
    recovered.message = answer.substr(lf + 1);
    return recovered;
  }

  // What changed between two snapshots: "gone <path>", "changed <path>",
  // "new <path>".
  static std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                          const std::map<std::string, std::string>& after) {
    std::vector<std::string> changes;
    for (const auto& [path, was] : before) {
      const auto now = after.find(path);
      if (now == after.end()) changes.push_back("gone " + path);
      else if (now->second != was) changes.push_back("changed " + path);
    }
    for (const auto& [path, now] : after)
      if (before.count(path) == 0) changes.push_back("new " + path);
    return changes;
  }

  bool Exists(const std::string& path) const {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::string SetAsideMessage() const {
    return "Das Update-Journal " + journal_ + " wurde als " + journal_ + ".refused beiseitegelegt: ";
  }

  qeltest::ScratchFolder scratch_;
  std::string inst_ = scratch_.file("inst");
  std::string tmp_ = inst_ + "/TMPUpdate";
  std::string out_ = scratch_.file("out");
  std::string journal_ = tmp_ + "/" + platform::UpdateJournal::FileNameFor(inst_);
  std::unique_ptr<qeltest::ScopedSiteUser> site_;
};

struct PlantCase {
  const char* what;
  const char* journal;  // <inst>, <out>, <tmp> stand for the folders
  const char* script;   // what the user does besides
  const char* why;      // the start of the reason in the message
};

// Each journal makes today's recovery delete, replace or hang on something
// outside the installation (or wait and read without end).
const PlantCase kPlantCases[] = {
    {"a package outside the folder",
     "QEL-Update-Journal 1\npackage\t<out>/victim\ndest\t<inst>\nsuffix\tABC123\nitem\t<inst>/lib1.so\ncommit\n", "",
     "Zeile 2: das Paket ist keine Datei in "},
    {"a destination outside the installation",
     "QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<out>\nsuffix\tABC123\nitem\t<out>/v2.txt\ncommit\n",
     "printf 'the user bytes' > '<out>/.v2.txt.ABC123'\n", "Zeile 3: das Ziel ist nicht "},
    {"an item through \"..\"",
     "QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<inst>\nsuffix\tABC123\nitem\t<inst>/../out/v2.txt\n"
     "commit\n",
     "printf 'the user bytes' > '<out>/.v2.txt.ABC123'\n", "Zeile 5: der Eintrag ist keine Datei unter "},
    {"an item through a link made in TMPUpdate",
     "QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<inst>\nsuffix\tABC123\nitem\t<inst>/TMPUpdate/lnk/v2.txt\n"
     "commit\n",
     "ln -s '<out>' '<tmp>/lnk'\nprintf 'the user bytes' > '<out>/.v2.txt.ABC123'\n",
     "Zeile 5: der Ordner des Eintrags ist eine Verknüpfung oder kein Ordner"},
    {"a suffix holding \"/\"",
     "QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<inst>\nsuffix\t/hosts\nitem\t<inst>//\n", "",
     "Zeile 4: die Endung besteht nicht aus sechs Großbuchstaben oder Ziffern"},
    {"a staged file the update never made",
     "QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<inst>\nsuffix\tQWERTY\nitem\t<inst>/../out/other.txt\n", "",
     "Zeile 5: der Eintrag ist keine Datei unter "},
    {"a FIFO", "", "mkfifo '<journal>'\n", "es ist keine reguläre Datei"},
    {"a link to /dev/zero", "", "ln -s /dev/zero '<journal>'\n", "es ist keine reguläre Datei"},
    {"a link to a sound journal elsewhere", "",
     "printf 'QEL-Update-Journal 1\\npackage\\t<tmp>/P.ZIP\\ndest\\t<inst>\\nsuffix\\tABC123\\n' > '<out>/j'\n"
     "ln -s '<out>/j' '<journal>'\n",
     "es ist keine reguläre Datei"},
};

TEST_F(PlantedJournalTest, AJournalThatBreaksTheRuleIsSetAsideAndNothingItNamesIsTouched) {
  for (const PlantCase& c : kPlantCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Plant(c.journal, c.script));
    const std::map<std::string, std::string> before = Snapshot();
    const Recovered recovered = Recover();
    EXPECT_TRUE(recovered.ended) << "the recovery hung or read without end";
    EXPECT_EQ(Changes(before, Snapshot()), std::vector<std::string>{});
    if (recovered.ended) {
      EXPECT_EQ(recovered.outcome, Outcome::kSetAside);
      EXPECT_EQ(recovered.message.rfind(SetAsideMessage() + c.why, 0), 0u) << recovered.message;
      EXPECT_NE(recovered.message.find(". Nichts, was es nennt, wurde geändert."), std::string::npos)
          << recovered.message;
      EXPECT_FALSE(Exists(journal_));
      EXPECT_TRUE(Exists(journal_ + ".refused"));
      // Set aside once: the next start finds nothing to say.
      const Recovered again = Recover();
      EXPECT_TRUE(again.ended);
      EXPECT_EQ(again.outcome, Outcome::kNone);
      EXPECT_EQ(again.message, "");
    }
    // For the next case: what the user planted goes, the administrator's
    // files come back.
    for (const std::string& path : {journal_, journal_ + ".refused", tmp_ + "/lnk"}) std::filesystem::remove(path);
    for (const char* name : {"j", ".v2.txt.ABC123"}) std::filesystem::remove(out_ + "/" + name);
    MakeFiles();
  }
}

// A journal larger than an update of the installation's largest package can
// write is set aside unread (here a sparse file, which costs the user no
// disk), one within the limit is read.
TEST_F(PlantedJournalTest, AJournalLargerThanAPackageCanListIsSetAsideUnread) {
  const int64_t limit = platform::UpdateJournalSizeLimit(kMaxPackageBytes, inst_);
  ASSERT_NO_FATAL_FAILURE(Plant("", "truncate -s " + std::to_string(limit + 1) + " '<journal>'\n"));
  Recovered recovered = Recover();
  ASSERT_TRUE(recovered.ended);
  EXPECT_EQ(recovered.outcome, Outcome::kSetAside);
  EXPECT_EQ(recovered.message, SetAsideMessage() + "es ist größer als " + std::to_string(limit) +
                                   " Bytes. Nichts, was es nennt, wurde geändert.");
  std::filesystem::remove(journal_ + ".refused");
  // At the limit it is read (and refused for what it holds: no header).
  ASSERT_NO_FATAL_FAILURE(Plant("", "truncate -s " + std::to_string(limit) + " '<journal>'\n"));
  recovered = Recover();
  ASSERT_TRUE(recovered.ended);
  EXPECT_EQ(recovered.message.rfind(SetAsideMessage() + "Zeile 1 ist ", 0), 0u) << recovered.message;
}

// Tolvane run by the administrator over a planted journal whose package
// line names a file outside: the file stays, one box names the journal set
// aside, and Tolvane's own update goes on.
TEST_F(PlantedJournalTest, TolvaneSetsAPlantedJournalAsideOnceAndGoesOnWithItsUpdate) {
  ASSERT_NO_FATAL_FAILURE(Plant(kPlantCases[0].journal, ""));
  const std::string package = tmp_ + "/MENUUPD.ZIP";
  ASSERT_TRUE(qeltest::WriteZip(package, {{"lib1.so", "the new lib1.so"}}));
  const std::string errors = scratch_.file("tolvane.err");
  const std::string offscreen = "offscreen";
  qeltest::ScopedEnvironment headless("QT_QPA_PLATFORM", &offscreen);
  EXPECT_EQ(qeltest::RunWithStderr({kTolvane, "runas", "zipFile=" + package, "destDir=" + inst_}, errors), 0);
  const std::string text = ReadFileBytes(errors);
  EXPECT_EQ(text,
            "Tolvane: " + SetAsideMessage() + kPlantCases[0].why + tmp_ + ". Nichts, was es nennt, wurde geändert.\n");
  EXPECT_EQ(ReadFileBytes(out_ + "/victim"), "the administrator's victim");
  EXPECT_EQ(ReadFileBytes(inst_ + "/lib1.so"), "the new lib1.so");
  EXPECT_FALSE(Exists(package));
  EXPECT_FALSE(Exists(journal_));
}

}  // namespace

namespace {

// The menu's folder one every user may write (root's, as the data folder
// is the group's): a user hard-links a file of his own outside the
// installation under the name of a staged file. Moved into place, the
// target would stay a second name of a file the user changes whenever he
// likes, wherever the folder's rights go later; the journal is set aside
// instead and the target stays as it was.
TEST_F(PlantedJournalTest, AStagedFileWithASecondNameIsNeverMovedIntoPlace) {
  ASSERT_EQ(::chmod(inst_.c_str(), 0777), 0);
  // The installation user's, as files root's programs make in such a
  // folder are: root's finish, with that user's rights, may replace it.
  ASSERT_EQ(::chown((inst_ + "/lib1.so").c_str(), kUser, kUser), 0);
  WriteFileBytes(tmp_ + "/MENUUPD.ZIP", "the package");
  ASSERT_NO_FATAL_FAILURE(
      Plant("QEL-Update-Journal 1\npackage\t<tmp>/MENUUPD.ZIP\ndest\t<inst>\nsuffix\tABC123\nitem\t<inst>/lib1.so\n"
            "commit\n",
            "printf 'the user bytes' > '<out>/mine'\nln '<out>/mine' '<inst>/.lib1.so.ABC123'\n"));
  const Recovered recovered = Recover();
  ASSERT_TRUE(recovered.ended);
  EXPECT_EQ(recovered.outcome, Outcome::kSetAside) << recovered.message;
  EXPECT_EQ(recovered.message, SetAsideMessage() +
                                   "Zeile 5: die bereitgestellte Datei des Eintrags hat einen zweiten Namen. Nichts, "
                                   "was es nennt, wurde geändert.");
  EXPECT_EQ(ReadFileBytes(inst_ + "/lib1.so"), "the administrator's lib1.so");
  struct stat st;
  ASSERT_EQ(::stat((inst_ + "/lib1.so").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u) << "lib1.so is a name of the user's file";
  EXPECT_TRUE(Exists(tmp_ + "/MENUUPD.ZIP")) << "nothing the journal names is touched";
}

// "TMPUpdate" a link to a folder elsewhere, in a menu folder every user may
// write: the administrator's own link (root's) is followed, as every walk
// of the installation follows it, and the update is finished there; a
// user's link is not acted in, and the journal behind it is named.
TEST_F(PlantedJournalTest, ATMPUpdateLinkIsFollowedOnlyWhenItIsTheAdministratorsOwn) {
  ASSERT_EQ(::chmod(inst_.c_str(), 0777), 0);
  const std::string elsewhere = scratch_.file("updates");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
  ASSERT_EQ(::rmdir(tmp_.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), tmp_.c_str()), 0);
  const std::string journal = "QEL-Update-Journal 1\npackage\t" + tmp_ + "/MENUUPD.ZIP\ndest\t" + inst_ +
                              "\nsuffix\tABC123\nitem\t" + inst_ + "/lib1.so\ncommit\n";
  struct Case {
    const char* owner;
    uid_t uid;
    Outcome outcome;
    const char* lib1;
  };
  const Case cases[] = {
      {"root", 0, Outcome::kFinished, "the new lib1.so"},
      {"a user", kUser, Outcome::kPending, "the administrator's lib1.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the link is ") + c.owner + "'s");
    ASSERT_EQ(::lchown(tmp_.c_str(), c.uid, c.uid), 0);
    MakeFiles();
    // The update's files are the installation user's, whose rights root's
    // finish takes in these folders.
    const std::string files[] = {inst_ + "/.lib1.so.ABC123", elsewhere + "/MENUUPD.ZIP",
                                 elsewhere + "/" + platform::UpdateJournal::FileNameFor(inst_), inst_ + "/lib1.so"};
    WriteFileBytes(files[0], "the new lib1.so");
    WriteFileBytes(files[1], "the package");
    WriteFileBytes(files[2], journal);
    for (const std::string& file : files) ASSERT_EQ(::chown(file.c_str(), kUser, kUser), 0);
    const Recovered recovered = Recover();
    ASSERT_TRUE(recovered.ended);
    EXPECT_EQ(recovered.outcome, c.outcome) << recovered.message;
    EXPECT_EQ(ReadFileBytes(inst_ + "/lib1.so"), c.lib1);
    const bool finished = c.outcome == Outcome::kFinished;
    EXPECT_EQ(Exists(elsewhere + "/" + platform::UpdateJournal::FileNameFor(inst_)), !finished);
    EXPECT_EQ(Exists(elsewhere + "/MENUUPD.ZIP"), !finished);
    if (!finished) {
      EXPECT_EQ(recovered.message, "Das Update-Journal " + journal_ + " wird nicht bearbeitet: der Ordner " + tmp_ +
                                       " ist eine Verknüpfung. Nichts wurde geändert; der nächste Start versucht es "
                                       "erneut.");
      EXPECT_EQ(ReadFileBytes(inst_ + "/.lib1.so.ABC123"), "the new lib1.so");
    }
  }
}

}  // namespace

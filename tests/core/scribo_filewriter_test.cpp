// The file writer: bytes on disk, folders, rotation, sharing with a second
// process, open failures and the viewer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

#include "core/files/cWin32File.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboFileWriter.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/ui_hooks.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::BoxRecorder;
using qeltest::ReadFileBytes;
using qeltest::U16;

namespace {

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qeltest::MakeRoot(dir_.path(), "menu");
    clock_.Attach(*root_);
  }

  // A file writer F1 on the file, as the only writer of "root".
  cScriboFileWriter* Writer(const std::string& file, int64_t size = -1, int32_t backups = 5) {
    auto w = std::make_unique<cScriboFileWriter>(u"F1", U16(file), true);
    w->SetSize(size);
    w->SetArchivs(backups);
    cScriboFileWriter* raw = w.get();
    root_->AddWriter(std::move(w));
    root_->tusDefineCategory(u"root", u"F1", ScxLDebug, false);
    return raw;
  }

  bool Exists(const std::string& path) {
    platform::FileAttributes a;
    return platform::GetFileAttributes(path, &a);
  }

  qeltest::TempDir dir_;
  qeltest::FakeClock clock_;
  std::unique_ptr<cScribo> root_;
};

std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(pos));  // a line without its CR LF
      break;
    }
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace

TEST_F(FileWriterTest, WindowsCodePageWithCrLfIntoNewFolders) {
  const std::string file = dir_.file("logs/deep/menu.SCRIBO");
  Writer(file);
  root_->GetLogger(u"qel.install")->info(u"Gr\u00FC\u00DFe \u20AC \u2713\r\nzweite Zeile");
  EXPECT_EQ(ReadFileBytes(file),
            "2024.03.01 08:15:00:000 [qel.install] - info - Gr\xFC\xDF" "e \x80 ?\r\n"
            "2024.03.01 08:15:00:000 [qel.install] - info - zweite Zeile\r\n");
  // Appends.
  root_->GetLogger(u"qel")->warn(u"w");
  EXPECT_EQ(SplitCrLf(ReadFileBytes(file)).size(), 3u);
}

TEST_F(FileWriterTest, FileNames) {
  cScriboFileWriter w(u"F");
  w.SetFileName(u"\\\\server\\\\share\\\\menu.log");
  EXPECT_EQ(w.FileName(), u"\\\\server\\share\\menu.log");
  w.SetFileName(u"C:\\\\DORNAKE\\menu.log");
  EXPECT_EQ(w.FileName(), u"C:\\DORNAKE\\menu.log");
  EXPECT_EQ(w.BackupName(2), u"C:\\DORNAKE\\menu.2");
  w.SetFileName(u"/opt/qel.d/menu");
  EXPECT_EQ(w.BackupName(1), u"/opt/qel.d/menu.1");  // a dot in a folder is no extension
  EXPECT_EQ(w.doSetProperty(u"file", u"/x/y.log"), u"/opt/qel.d/menu");
  EXPECT_EQ(w.doGetViewText(), u"FileWriter\t/x/y.log");

  // The module's folder comes back as ${progpath}.
  cScriboFileWriter* in_root = Writer(dir_.file("Menu.SCRIBO"));
  EXPECT_EQ(in_root->tusFileName(), u"${progpath}Menu.SCRIBO");
  in_root->SettusFileName(u"${progpath}other.log");
  EXPECT_EQ(in_root->FileName(), U16(dir_.file("other.log")));
}

TEST_F(FileWriterTest, RotationKeepsTheNewestContentsInOrder) {
  const std::string file = dir_.file("menu.SCRIBO");
  Writer(file, 1000, 2);
  cScriboLogger* log = root_->GetLogger(u"r");
  for (int i = 1; i <= 100; ++i) log->info(u"line " + IntToString(i));
  // Each line is about 45 bytes: a rotation every 23 lines, four in all.
  EXPECT_TRUE(Exists(dir_.file("menu.1")));
  EXPECT_TRUE(Exists(dir_.file("menu.2")));
  EXPECT_FALSE(Exists(dir_.file("menu.3")));
  std::vector<std::string> all;
  for (const std::string& name : {dir_.file("menu.2"), dir_.file("menu.1"), file}) {
    const std::string bytes = ReadFileBytes(name);
    if (name != file) {
      EXPECT_GT(bytes.size(), 1000u) << name;
    }
    for (const std::string& line : SplitCrLf(bytes)) all.push_back(line);
  }
  ASSERT_FALSE(all.empty());
  // The lines run without a gap up to the last one written.
  const int first = std::stoi(all.front().substr(all.front().rfind(' ') + 1));
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i].substr(all[i].find("line ")), "line " + std::to_string(first + static_cast<int>(i)));
  EXPECT_EQ(first + static_cast<int>(all.size()) - 1, 100);
  EXPECT_GT(first, 1);  // the oldest contents were dropped
}

TEST_F(FileWriterTest, NoBackupsStillRotates) {
  BoxRecorder boxes;
  const std::string file = dir_.file("menu.SCRIBO");
  cScriboFileWriter* w = Writer(file, 100, 0);
  cScriboLogger* log = root_->GetLogger(u"r");
  for (int i = 1; i <= 20; ++i) log->info(u"line " + IntToString(i));
  EXPECT_FALSE(w->HasFatalError());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(Exists(dir_.file("menu.1")));
  EXPECT_FALSE(Exists(dir_.file("menu.2")));
  EXPECT_NE((ReadFileBytes(dir_.file("menu.1")) + ReadFileBytes(file)).find("line 20\r\n"), std::string::npos);
}

TEST_F(FileWriterTest, NegativeSizeRotatesAfterEveryEvent) {
  const std::string file = dir_.file("menu.SCRIBO");
  Writer(file, -5, 3);
  cScriboLogger* log = root_->GetLogger(u"r");
  for (int i = 1; i <= 4; ++i) log->info(u"line " + IntToString(i));
  EXPECT_EQ(ReadFileBytes(file), "");  // emptied into its first backup
  EXPECT_NE(ReadFileBytes(dir_.file("menu.1")).find("line 4"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir_.file("menu.3")).find("line 2"), std::string::npos);
  EXPECT_FALSE(Exists(dir_.file("menu.4")));
}

TEST_F(FileWriterTest, AppendOffEmptiesAtConfiguration) {
  const std::string file = dir_.file("menu.log");
  qeltest::WriteFileBytes(file, "old\r\n");
  cScriboFileWriter keep(u"K", U16(file), true);
  EXPECT_EQ(ReadFileBytes(file), "old\r\n");
  cScriboSubProperties keys;
  keys.Add(u"file", U16(file));
  keys.Add(u"tusAppend", u"false");
  keys.Add(u"backups", u"3");
  keys.Add(u"size", u"4096");
  keep.tusDoConfig(keys);
  EXPECT_EQ(ReadFileBytes(file), "");
  EXPECT_FALSE(keep.Append());
  EXPECT_EQ(keep.Archivs(), 3);
  EXPECT_EQ(keep.Size(), 4096);

  qeltest::WriteFileBytes(file, "again\r\n");
  EXPECT_TRUE(keep.doEraseWriterData());
  EXPECT_EQ(ReadFileBytes(file), "");
}

TEST_F(FileWriterTest, BusyFileIsWaitedForThenReported) {
  BoxRecorder boxes;
  const std::string file = dir_.file("menu.log");
  cScriboFileWriter* w = Writer(file);
  cWin32File holder;
  holder.OpenExtended(U16(file), platform::kOpenAlways, platform::kGenericWrite, 0, platform::kFileAttributeNormal,
                      -1);
  // The holder lets go while the writer waits (the writer pumps messages
  // between its attempts): the line is written.
  int pumps = 0;
  auto previous = platform::SetMessagePump([&] {
    if (++pumps == 3) holder.Close();
  });
  root_->GetLogger(u"x")->info(u"waited");
  EXPECT_GE(pumps, 3);
  EXPECT_FALSE(w->HasFatalError());
  EXPECT_NE(ReadFileBytes(file).find("waited"), std::string::npos);

  // Held for good: after 4999 ms (of the scaled clock) the writer gives up,
  // turns fatal and the failure is shown once, naming the file.
  platform::SetMessagePump(previous);
  holder.OpenExtended(U16(file), platform::kOpenAlways, platform::kGenericWrite, 0, platform::kFileAttributeNormal,
                      -1);
  platform::SetTimeScale(0.01);
  root_->GetLogger(u"x")->info(u"lost");
  root_->GetLogger(u"x")->info(u"not tried");
  platform::SetTimeScale(1.0);
  EXPECT_TRUE(w->HasFatalError());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(u"EWin32FileIsLocked"), String::npos) << qeltest::U8(boxes.boxes[0].text);
  EXPECT_NE(boxes.boxes[0].text.find(u" (" + U16(file) + u")"), String::npos);
}

// A log file that cannot be opened for good (here its folder cannot be made,
// below a plain file; root may write anything else) is not waited for and
// shows no fatal box: one line on stderr names it, the writer stays silent,
// and logging goes on without it.
TEST_F(FileWriterTest, FileThatCannotBeOpenedIsReportedOnceOnStderr) {
  BoxRecorder boxes;
  qeltest::WriteFileBytes(dir_.file("plain"), "");
  const std::string file = dir_.file("plain/log/menu.log");
  cScriboFileWriter* w = Writer(file);
  ::testing::internal::CaptureStderr();
  const uint64_t start = platform::TickCount64();
  root_->GetLogger(u"x")->info(u"first");
  root_->GetLogger(u"x")->error(u"second");
  const uint64_t took = platform::TickCount64() - start;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(took, 1000u) << "a lasting failure is not waited for";
  EXPECT_TRUE(w->HasFatalError());
  EXPECT_TRUE(boxes.boxes.empty()) << qeltest::U8(boxes.boxes.empty() ? u"" : boxes.boxes[0].text);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("the log file " + file + " cannot be opened (error "), std::string::npos) << err;
  EXPECT_NE(err.find("the writer F1 writes nothing"), std::string::npos) << err;
  EXPECT_EQ(err.find("Lasterror"), std::string::npos) << err;

  // Emptying it at configuration time the same way: one line, and the
  // writer's events after it add none.
  cScriboFileWriter fresh(u"F2", U16(file), true);
  cScriboSubProperties keys;
  keys.Add(u"file", U16(file));
  keys.Add(u"tusAppend", u"false");
  ::testing::internal::CaptureStderr();
  fresh.tusDoConfig(keys);
  fresh.SetScribo(root_.get());
  cScriboParameter event(ScxLInfo, u"x", u"after");
  fresh.tusWrite(u"x", event);
  const std::string config_err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fresh.HasFatalError());
  EXPECT_EQ(std::count(config_err.begin(), config_err.end(), '\n'), 1) << config_err;
  EXPECT_NE(config_err.find("the writer F2 writes nothing"), std::string::npos) << config_err;
  EXPECT_TRUE(boxes.boxes.empty());
}

// The same for a user who may not write the log file's folder (a log file
// configured beside a program that root owns): a second process run as a
// test user with setpriv writes its line once and no fatal box.
TEST_F(FileWriterTest, UserWithoutRightsToTheFolderGetsOneLine) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to run the writer as a test user";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);  // root's, others may read only
  const std::string file = dir_.file("menu.SCRIBO");
  qeltest::ScratchFolder scratch;  // the writer, where the user reaches it
  ASSERT_EQ(scratch.Unreachable(), "");
  const std::string helper = scratch.Add(std::string(QEL_TEST_HELPER_DIR) + "/scribo_log_writer");
  const qeltest::ShellOutcome run = qeltest::RunShell(
      qeltest::ShellCommand(qeltest::AsUser({41031, 41031, {}}, scratch.path(), {helper, file, "3", "A"})));
  const std::string& text = run.output;
  EXPECT_EQ(run.exit_code, 1) << "the writer turned silent: " << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("scribo_log_writer: the log file " + file + " cannot be opened (error 5"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Lasterror"), std::string::npos) << "no fatal box: " << text;
  EXPECT_FALSE(Exists(file));
}

TEST_F(FileWriterTest, ViewerGetsTheFileAsOneArgument) {
  const std::string file = dir_.file("a b;$(touch x) 'c'.log");
  cScriboFileWriter* w = Writer(file);
  EXPECT_FALSE(w->doShowWriterData());  // no file yet
  root_->GetLogger(u"x")->info(u"x");
  const std::string record = dir_.file("argv.txt");
  setenv("SCRIBO_ARGV_FILE", record.c_str(), 1);
  const String previous = cScriboFileWriter::ViewerProgram();
  cScriboFileWriter::SetViewerProgram(U16(std::string(QEL_TEST_HELPER_DIR) + "/scribo_argv_recorder"));
  EXPECT_TRUE(w->doShowWriterData());
  cScriboFileWriter::SetViewerProgram(previous);
  const uint64_t deadline = platform::TickCount64() + 20000;
  while (!Exists(record) && platform::TickCount64() < deadline) platform::PauseBetweenAttempts();
  EXPECT_EQ(ReadFileBytes(record), file + "\n");
  EXPECT_FALSE(Exists(dir_.file("x")));
}

namespace {

// Runs two writer processes on one file and answers every line of the
// file and its backups, oldest first.
std::vector<std::string> TwoProcesses(const qeltest::TempDir& dir, const std::vector<std::string>& extra,
                                      int backups) {
  const std::string file = dir.file("shared.log");
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/scribo_log_writer";
  const std::string go = dir.file("go");
  setenv("SCRIBO_GO_FILE", go.c_str(), 1);
  // Shorter pauses between open attempts (1 ms for the 10 ms of the rule,
  // 500 ms for its 4999 ms) let the two writers take turns more often.
  setenv("QEL_TIME_SCALE", "0.1", 1);
  std::vector<platform::ProcessId> ids;
  for (const char* tag : {"A", "B"}) {
    std::vector<std::string> args = {file, "1000", tag};
    args.insert(args.end(), extra.begin(), extra.end());
    platform::ProcessId id = 0;
    EXPECT_TRUE(platform::StartProcess(helper, args, "", &id));
    ids.push_back(id);
  }
  unsetenv("QEL_TIME_SCALE");
  qeltest::WriteFileBytes(go, "");
  for (platform::ProcessId id : ids) {
    uint32_t code = 99;
    EXPECT_TRUE(platform::WaitForProcess(id, 120000, &code));
    EXPECT_EQ(code, 0u) << "a writer failed";
  }
  std::vector<std::string> lines;
  for (int k = backups; k >= 0; --k) {
    const std::string name = k == 0 ? file : dir.file("shared." + std::to_string(k));
    platform::FileAttributes a;
    if (!platform::GetFileAttributes(name, &a)) continue;
    for (const std::string& line : SplitCrLf(ReadFileBytes(name))) lines.push_back(line);
  }
  return lines;
}

void ExpectWholeLinesInOrder(const std::vector<std::string>& lines) {
  static const std::regex kLine(
      R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d:\d{3} \[peer\] - info - ([AB]) (\d+) x{50})");
  ASSERT_EQ(lines.size(), 2000u);
  std::map<std::string, int> last = {{"A", 0}, {"B", 0}};
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << "not a whole line: " << line;
    const int n = std::stoi(m[2]);
    EXPECT_EQ(n, last[m[1]] + 1) << "lost or reordered: " << line;
    last[m[1]] = n;
  }
  EXPECT_EQ(last["A"], 1000);
  EXPECT_EQ(last["B"], 1000);
}

}  // namespace

TEST(FileWriterProcesses, TwoProcessesOneFile) {
  qeltest::TempDir dir;
  ExpectWholeLinesInOrder(TwoProcesses(dir, {}, 0));
}

TEST(FileWriterProcesses, TwoProcessesRotatingOneFile) {
  qeltest::TempDir dir;
  // Each line is about 100 bytes: some 20 rotations, all kept in 40 backups.
  ExpectWholeLinesInOrder(TwoProcesses(dir, {"10000", "40"}, 40));
}

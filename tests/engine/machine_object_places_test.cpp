// The engine's machine-wide objects (the lock table of a lock file, the
// generation mark of an index file) in the objects folder and in its
// fall-back /dev/shm, as programs meet them on a machine shared by users and
// run by administrators:
//
// - an object of more than one name (a hard link a user made to a data file
//   or another file) is refused, never written into or grown;
// - a program whose object was refused ends normally (its files are closed
//   at its end, after the exit handlers);
// - all programs of one file keep its objects in one place: a program that
//   would keep them elsewhere (the objects folder made or removed while
//   programs run, another QEL_OBJECT_FOLDER) is refused with both places;
// - an object of a file's former group (chgrp -R of the data folder) that no
//   program uses is made anew;
// - a slow program that holds the lock table's mutex is waited for, a dead
//   one's mutex taken over;
// - a program in the fall-back says so once.
//
// The programs are the helper objects_peer (the engine linked in, or the
// shared library loaded by path).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/codec.h"
#include "engine/locking/ObjectRefusals.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "platform/ipc/named_object.h"
#include "platform/module.h"
#include "platform/root.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"

using namespace enginetest;

namespace {

// Where the objects lie without the objects folder.
std::string FallBackFolder() { return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }

// How often a text occurs in another.
int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class MachineObjectPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override { NetworkRecord::Instance().SetInstalled(false); }
  void TearDown() override {
    peers_.clear();
    cTaskList::Free();
    for (const std::string& file : made_) std::filesystem::remove(file);
  }

  std::string data(const std::string& name = "T.DAT") const { return env_.file(name); }
  std::string index() const { return env_.file("T.idx"); }
  std::string lock() const { return env_.file("LOCK.DAT"); }

  // A program (the helper with the engine linked in) started with the
  // objects folder named `folder` ("" keeps the test's setting).
  qeltest::PeerProcess& Program(const std::string& folder = "") {
    std::unique_ptr<qeltest::ScopedEnvironment> setting;
    if (!folder.empty()) setting = std::make_unique<qeltest::ScopedEnvironment>("QEL_OBJECT_FOLDER", &folder);
    peers_.push_back(std::make_unique<qeltest::PeerProcess>(Helper("objects_peer")));
    return *peers_.back();
  }

  // A program makes T.DAT with the record K1 (16 bytes, key 1 in bytes
  // 0..3) and ends; the objects of the test's files are removed, as after a
  // restart of the machine.
  void FileWithOneRecord() {
    WriteDefinition(data(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
    {
      qeltest::PeerProcess& maker = Program();
      ASSERT_EQ(maker.Ask("silent"), "OK");
      ASSERT_EQ(maker.Ask("register 1 " + lock()), "0");
      ASSERT_EQ(maker.Ask("create 1 " + data()), "0");
      const std::string f = maker.Ask("open 1 " + data());
      ASSERT_EQ(maker.Ask("write 1 " + f + " K1"), "0");
      ASSERT_EQ(maker.Ask("quit 1"), "0");
      peers_.clear();
    }
    RemoveMachineObjectsOfFiles(env_.dir().path());
  }

  // A file of the test in a folder outside its own, removed at the end.
  std::string MadeFile(const std::string& folder, const std::string& bytes) {
    const std::string path = folder + "/qeltest-victim-" + std::to_string(::getpid());
    qeltest::WriteFileBytes(path, bytes);
    made_.push_back(path);
    return path;
  }

  EngineEnv env_;
  std::vector<std::unique_ptr<qeltest::PeerProcess>> peers_;
  std::vector<std::string> made_;
};

}  // namespace

// A user who may write the data folder links a file he can write (the data
// file, any file of the installation's group and mode) under the name of an
// object that is missing. An object with a second name is refused: the
// generation mark's steps never land in the first 8 bytes of the data file,
// the lock table never grows another file to 320 bytes, and the message
// names the object. (They did: record K1's key became unreadable.)
TEST_F(MachineObjectPlacesTest, AnObjectOfMoreThanOneNameIsRefused) {
  struct Case {
    const char* name;
    bool fall_back;
    bool mark;         // the generation mark of T.idx, else the lock table of LOCK.DAT
    bool data_file;    // the victim is T.DAT itself, else a file beside the object
  };
  const Case cases[] = {
      {"the mark linked to the data file, objects folder", false, true, true},
      {"the mark linked to another file, objects folder", false, true, false},
      {"the lock table linked to another file, objects folder", false, false, false},
      {"the mark linked to another file, /dev/shm", true, true, false},
      {"the lock table linked to another file, /dev/shm", true, false, false},
  };
  bool in_fall_back = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fall_back && !in_fall_back) {
      env_.UseFallBackFolder();
      in_fall_back = true;
    }
    ASSERT_NO_FATAL_FAILURE(FileWithOneRecord());
    const std::string object = c.mark ? GenerationMarkPath(index()) : LockTablePath(lock());
    const std::string folder = object.substr(0, object.rfind('/'));
    std::string victim;
    if (c.data_file) {
      struct stat objects {}, files {};
      ASSERT_EQ(::stat(folder.c_str(), &objects), 0);
      ASSERT_EQ(::stat(env_.dir().path().c_str(), &files), 0);
      if (objects.st_dev != files.st_dev) {
        std::printf("[  SKIPPED ] %s: the objects folder lies on another file system\n", c.name);
        continue;
      }
      victim = data();
    } else {
      victim = MadeFile(folder, "0123456789");
    }
    // The installation's mode and group: what the engine's own objects have.
    ASSERT_EQ(::chmod(victim.c_str(), 0660), 0);
    const std::string before = qeltest::ReadFileBytes(victim);
    ASSERT_EQ(::link(victim.c_str(), object.c_str()), 0) << object;

    qeltest::PeerProcess& program = Program();
    const std::string registered = program.Ask("register 2 " + lock());
    if (c.mark && c.data_file) {
      // The data file itself has a second name now: it is not opened at all
      // (a name someone else may have made is never written through).
      ASSERT_EQ(registered, "0");
      EXPECT_EQ(program.Ask("open 2 " + data()), "-3");
      EXPECT_EQ(qeltest::ReadFileBytes(victim), before) << "nothing written into the linked file, nor grown";
      peers_.clear();
      for (const std::string& path : {object, data(), index(), lock()}) std::filesystem::remove(path);
      continue;
    }
    if (c.mark) {
      ASSERT_EQ(registered, "0");
      const std::string f = program.Ask("open 2 " + data());
      ASSERT_GT(std::stoi(f), 0) << f;
      EXPECT_EQ(program.Ask("write 2 " + f + " K2"), "-9") << "a change nobody would be told of";
      EXPECT_EQ(program.Ask("read 2 " + f + " K1"), "0");
    } else {
      EXPECT_EQ(registered, "-100");
    }
    const std::string message = program.Ask("message");
    EXPECT_NE(message.find("Objekt " + object + " nicht verwendet: eine Datei mit 2 Namen"), std::string::npos)
        << message;
    EXPECT_EQ(qeltest::ReadFileBytes(victim), before) << "nothing written into the linked file, nor grown";
    peers_.clear();
    std::filesystem::remove(object);
    std::filesystem::remove(data());
    std::filesystem::remove(index());
    std::filesystem::remove(lock());
  }
}

// A local user plants a generation mark in /dev/shm before the programs make
// it (mode 0666, his own): a program's write is refused and reported, and the
// program still ends normally - its files, closed at its end, meet the
// refused mark again. (The report's list was destroyed by the exit handlers
// before that: every such program ended with SIGSEGV.) Run once as it is and
// once watched for invalid accesses (by the sanitizer the program was built
// with, else by valgrind), which must find none.
TEST_F(MachineObjectPlacesTest, AProgramWhoseObjectWasRefusedEndsNormally) {
  env_.UseFallBackFolder();
  ASSERT_NO_FATAL_FAILURE(FileWithOneRecord());
  const std::string mark = GenerationMarkPath(index());
  made_.push_back(mark);
  qeltest::WriteFileBytes(mark, std::string(8, '\0'));
  ASSERT_EQ(::chmod(mark.c_str(), 0666), 0);
  // His own, of the index file's group (he may be one of it).
  struct stat file {};
  ASSERT_EQ(::stat(index().c_str(), &file), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(mark.c_str(), 65534, file.st_gid), 0);
  }

  const std::string engine = std::string(QEL_BUILD_DIR) + "/program/" + platform::MapModuleName("VORNIX32.DLL");
  const std::string commands = "printf 'silent\\nregister 1 %s\\nopen 1 %s\\nwrite 1 1 K2\\nexit\\n' " +
                               qeltest::ShellQuote(lock()) + " " + qeltest::ShellQuote(data()) + " | ";
  const std::string program = qeltest::ShellQuote(Helper("objects_peer")) + " " + qeltest::ShellQuote(engine);
  const qeltest::ShellOutcome plain = qeltest::RunShell(commands + program);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_NE(plain.output.find("\n-9\n"), std::string::npos) << "the write refused: " << plain.output;

  const std::string watched = qeltest::MemoryCheckedCommand(program, false);
  if (watched.empty()) {
    std::printf("[  SKIPPED ] the watched run: neither AddressSanitizer nor valgrind\n");
    return;
  }
  const qeltest::ShellOutcome checked = qeltest::RunShell(commands + watched);
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  EXPECT_EQ(checked.output.find("Invalid"), std::string::npos) << checked.output;
}

// All programs of one file keep its objects in one place. A program that
// would keep them elsewhere while others of the file run - the objects folder
// made or removed meanwhile, another QEL_OBJECT_FOLDER - is refused: its
// registration on the lock file and its open of the data file answer -100,
// and the message names both places. Once the others have ended, it works.
// (It used to work beside them: the two sides did not see each other's
// locks, records were lost.)
TEST_F(MachineObjectPlacesTest, AllProgramsOfAFileKeepItsObjectsInOnePlace) {
  const std::string top = env_.dir().path();
  const std::string folder = top + "/objects-a";
  const std::string other_folder = top + "/objects-b";
  const std::string fall_back = FallBackFolder();
  struct Case {
    const char* name;
    std::function<void()> before;  // the objects folder before the first program
    std::function<void()> between;  // what changes while it runs
    std::string second;             // the second program's QEL_OBJECT_FOLDER
    std::string first_place, second_place;
  };
  auto make = [](const std::string& f) { return [f] { std::filesystem::create_directory(f); }; };
  auto remove = [](const std::string& f) { return [f] { std::filesystem::remove_all(f); }; };
  const Case cases[] = {
      {"the objects folder made while programs run", remove(folder), make(folder), folder, fall_back, folder},
      {"the objects folder removed while programs run", make(folder), remove(folder), folder, folder, fall_back},
      {"another objects folder", make(folder), make(other_folder), other_folder, "einem anderen Objektordner",
       other_folder},
  };
  std::filesystem::create_directory(top + "/other");
  const std::string other_lock = top + "/other/LOCK.DAT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    ASSERT_NO_FATAL_FAILURE(FileWithOneRecord());
    qeltest::PeerProcess& first = Program(folder);
    ASSERT_EQ(first.Ask("register 1 " + lock()), "0");
    const std::string f = first.Ask("open 1 " + data());
    ASSERT_EQ(first.Ask("write 1 " + f + " K2"), "0");
    c.between();

    // The lock file of the first program.
    qeltest::PeerProcess& second = Program(c.second);
    EXPECT_EQ(second.Ask("register 2 " + lock()), "-100");
    std::string message = second.Ask("message");
    const std::string both = "andere Programme dieser Datei halten sie in ";
    EXPECT_NE(message.find("Objekte von " + lock() + " nicht an zwei Orten"), std::string::npos) << message;
    EXPECT_NE(message.find(c.first_place), std::string::npos) << message;
    EXPECT_NE(message.find("dieses Programm hielte sie in " + c.second_place), std::string::npos) << message;
    // Another lock file, the first program's data file.
    EXPECT_EQ(second.Ask("register 3 " + other_lock), "0");
    EXPECT_EQ(second.Ask("open 3 " + data()), "-100");
    message = second.Ask("message");
    EXPECT_NE(message.find("Objekte von " + index() + " nicht an zwei Orten: " + both), std::string::npos) << message;
    EXPECT_EQ(second.Ask("quit 3"), "0");

    // The first program ends: the place of the file is free again.
    EXPECT_EQ(first.Ask("quit 1"), "0");
    peers_.erase(peers_.begin());
    qeltest::PeerProcess& later = Program(c.second);
    EXPECT_EQ(later.Ask("register 4 " + lock()), "0");
    const std::string g = later.Ask("open 4 " + data());
    EXPECT_EQ(later.Ask("write 4 " + g + " K3"), "0");
    EXPECT_EQ(later.Ask("read 4 " + g + " K2"), "0");
    EXPECT_EQ(later.Ask("quit 4"), "0");
    peers_.clear();
    RemoveMachineObjectsOfFiles(top);
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(other_folder);
    for (const std::string& file : {data(), index(), lock(), other_lock}) std::filesystem::remove(file);
  }
}

// The README's `chgrp -R` of a data folder that programs used before: the
// objects of its files keep the old group, which the programs of the new
// group cannot even open. One that no program uses any more is made anew
// for the file's group, and the program works; while a program of the old
// group still runs, the others are refused (the message says so) until it
// ends. (Every program was refused until root removed the objects.)
TEST_F(MachineObjectPlacesTest, ObjectsOfAFormerGroupAreMadeAnewWhenNoProgramUsesThem) {
  if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to run programs as test users";
  constexpr gid_t kInstallation = 41321;  // the objects folder's group, the data folder's new one
  constexpr gid_t kFormer = 41322;        // the data folder's group before
  const qeltest::TestUser before{41301, 41301, {kFormer, kInstallation}};
  const qeltest::TestUser after{41302, 41302, {kInstallation}};
  qeltest::ScratchFolder scratch;
  const std::string program = scratch.Add(Helper("objects_peer"));
  const std::string objects = scratch.file("objects");
  const std::string folder = scratch.file("data");
  auto group_folder = [](const std::string& path, gid_t group) {
    std::filesystem::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 02770), 0);
  };
  ASSERT_NO_FATAL_FAILURE(group_folder(objects, kInstallation));
  const std::string file = folder + "/T.DAT";
  const std::string lock_file = folder + "/LOCK.DAT";
  auto start = [&](const qeltest::TestUser& user) -> qeltest::PeerProcess& {
    const std::string root = scratch.file("root" + std::to_string(user.uid));
    std::filesystem::create_directory(root);
    EXPECT_EQ(::chown(root.c_str(), user.uid, user.gid), 0);
    const std::vector<std::string> argv =
        qeltest::AsUser(user, scratch.path(), {"QEL_OBJECT_FOLDER=" + objects, "QEL_PLATFORM_ROOT=" + root, program});
    peers_.push_back(std::make_unique<qeltest::PeerProcess>(
        argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end())));
    return *peers_.back();
  };
  // The group installation's umask, which the programs inherit.
  const mode_t old_umask = ::umask(0002);
  for (const bool still_used : {false, true}) {
    SCOPED_TRACE(still_used ? "a program of the former group still runs" : "no program runs");
    ASSERT_NO_FATAL_FAILURE(group_folder(folder, kFormer));
    WriteDefinition(file, Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
    ASSERT_EQ(::chown((folder + "/T.def").c_str(), before.uid, kFormer), 0);
    qeltest::PeerProcess* old = &start(before);
    ASSERT_EQ(old->Ask("register 1 " + lock_file), "0");
    ASSERT_EQ(old->Ask("create 1 " + file), "0");
    const std::string f = old->Ask("open 1 " + file);
    ASSERT_EQ(old->Ask("write 1 " + f + " K1"), "0");
    auto end_old = [&] {
      EXPECT_EQ(old->Ask("quit 1"), "0");
      peers_.erase(peers_.begin());  // the program ends
    };
    if (!still_used) end_old();
    // The administrator gives the folder to the installation's group.
    ASSERT_EQ(qeltest::RunShell(qeltest::ShellCommand({"chgrp", "-R", std::to_string(kInstallation), folder})).exit_code,
              0);
    ASSERT_EQ(qeltest::RunShell(qeltest::ShellCommand({"chmod", "-R", "g+rw", folder})).exit_code, 0);

    qeltest::PeerProcess& next = start(after);
    if (still_used) {
      EXPECT_EQ(next.Ask("register 2 " + lock_file), "-100");
      const std::string message = next.Ask("message");
      EXPECT_NE(message.find("laufende Programme verwenden es noch"), std::string::npos) << message;
      end_old();
    }
    EXPECT_EQ(next.Ask("register 2 " + lock_file), "0") << next.Ask("message");
    const std::string g = next.Ask("open 2 " + file);
    EXPECT_EQ(next.Ask("write 2 " + g + " K2"), "0") << next.Ask("message");
    EXPECT_EQ(next.Ask("read 2 " + g + " K1"), "0");
    EXPECT_EQ(next.Ask("quit 2"), "0");
    peers_.clear();
    for (const auto& entry : std::filesystem::directory_iterator(objects)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_gid, kInstallation) << entry.path();
    }
    for (const auto& entry : std::filesystem::directory_iterator(objects)) std::filesystem::remove(entry.path());
    std::filesystem::remove_all(folder);
  }
  ::umask(old_umask);
}

// A program that holds the lock table's mutex longer than the mutex wait of
// 10 s (a busy machine, a stopped program) is alive: the other program
// waits for it and its write succeeds. One that dies holding it leaves it to
// the waiter at once. (The waiter gave up after 10 s with "Cannot Lock
// Mutex", and its call failed.) The clock at 0.05: 10 s are 0.5 s, the
// table's time-out of 60 s is 3 s; the holder keeps the mutex 1.5 s.
TEST_F(MachineObjectPlacesTest, ALiveHolderOfTheLockTablesMutexIsWaitedForADeadOneTakenOver) {
  ASSERT_NO_FATAL_FAILURE(FileWithOneRecord());
  qeltest::PeerProcess& waiter = Program();
  ASSERT_EQ(waiter.Ask("scale 0.05"), "OK");
  ASSERT_EQ(waiter.Ask("register 1 " + lock()), "0");
  const std::string f = waiter.Ask("open 1 " + data());
  ASSERT_GT(std::stoi(f), 0) << f;
  constexpr int kRounds = 3;
  int written = 0, taken_over = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool dies : {false, true}) {
      auto holder = std::make_unique<qeltest::PeerProcess>(Helper("objects_peer"));
      ASSERT_EQ(holder->Ask("register 2 " + lock()), "0");
      ASSERT_EQ(holder->Ask("holdmutex"), "OK");
      const std::string key = (dies ? "D" : "L") + std::to_string(round);
      ASSERT_TRUE(waiter.Send("write 1 " + f + " " + key));
      if (dies) {
        holder->Kill();
        if (waiter.ReadAnswer("write") == "0") ++taken_over;
        continue;
      }
      EXPECT_EQ(waiter.Receive(1500), "") << "the waiter must wait for a living holder";
      EXPECT_EQ(holder->Ask("releasemutex"), "OK");
      if (waiter.ReadAnswer("write") == "0") ++written;
      EXPECT_EQ(holder->Ask("quit 2"), "0");
    }
  }
  EXPECT_EQ(written, kRounds) << "writes after a living holder let the mutex go";
  EXPECT_EQ(taken_over, kRounds) << "writes after a holder died";
  EXPECT_EQ(waiter.Ask("quit 1"), "0");
}

// Without the objects folder a program says once, on its standard error
// output, that the objects lie in the fall-back and how to make the folder;
// with the folder it says nothing.
TEST_F(MachineObjectPlacesTest, AProgramInTheFallBackSaysSoOnce) {
  const std::string folder = env_.objects_folder();
  const std::string notice = "Objektordner " + folder + " fehlt: die gemeinsamen Objekte der Datenbank liegen in " +
                             FallBackFolder();
  auto run = [&] {
    const std::string commands = "printf 'register 1 %s\\nquit 1\\nregister 2 %s\\nregister 3 %s\\nexit\\n' " +
                                 qeltest::ShellQuote(lock()) + " " + qeltest::ShellQuote(lock()) + " " +
                                 qeltest::ShellQuote(data("LOCK2.DAT")) + " | " +
                                 qeltest::ShellQuote(Helper("objects_peer"));
    return qeltest::RunShell(commands);
  };
  const qeltest::ShellOutcome with_folder = run();
  EXPECT_EQ(with_folder.exit_code, 0) << with_folder.output;
  EXPECT_EQ(Occurrences(with_folder.output, "fehlt"), 0) << with_folder.output;

  env_.UseFallBackFolder();
  const qeltest::ShellOutcome without = run();
  EXPECT_EQ(without.exit_code, 0) << without.output;
  EXPECT_EQ(Occurrences(without.output, notice), 1) << without.output;
  EXPECT_NE(without.output.find("systemd-tmpfiles --create"), std::string::npos) << without.output;

  // And in the engine's log, once.
  FreeObjectReports();
  for (int32_t task : {5, 6}) {
    ASSERT_EQ(RegisterProcessTask(task, lock().c_str(), false, "U", "PC", "P"), 0);
    QuitProcessTask(task);
    cTaskList::Free();
  }
  int logged = 0;
  for (const LogLine& line : env_.log())
    if (line.level == "warn" && line.message.find(Utf8ToAnsi(notice)) != std::string::npos) ++logged;
  EXPECT_EQ(logged, 1);
}

// Users of one workstation and what they share besides the data folder: the
// engine's machine-wide objects (in the objects folder of the installation's
// group, or in /dev/shm without it) and the counter of active applications.
// A local user outside the installation's group ("nobody") who makes an
// object first - a generation mark anybody may write, the lock table
// with its byte 0 locked - must not take the programs of the group over or
// stop them; a user of the group who cannot write "VORNIXS.APP" must not run
// uncounted.
//
// Each program is the helper shared_user_peer started with setpriv as a
// numeric test user (no accounts needed), from a scratch folder of the test
// that every user may reach: a copy of the helper and the data folder lie
// there, nothing of the build tree is run or read by them. Skipped with a
// message where the test does not run as root or setpriv is missing.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/named_object.h"
#include "platform/root.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/scoped_environment.h"

using namespace enginetest;

namespace {

constexpr uid_t kUserA = 41021;
constexpr uid_t kUserB = 41022;
constexpr uid_t kUserC = 41023;
constexpr uid_t kOutsider = 65534;  // "nobody", in no group of the installation
constexpr gid_t kGroup = 41121;
const char* const kSetpriv = "/usr/bin/setpriv";

class MachineObjectsUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start programs as test users";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs " << kSetpriv;
    // The scratch folder: reachable by every user, unlike the test's
    // temporary folders and maybe the build tree.
    scratch_ = env_.dir().path() + "/scratch";
    std::filesystem::create_directory(scratch_);
    ASSERT_EQ(::chmod(env_.dir().path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(scratch_.c_str(), 0755), 0);
    std::filesystem::create_directory(scratch_ + "/bin");
    ASSERT_EQ(::chmod((scratch_ + "/bin").c_str(), 0755), 0);
    program_ = scratch_ + "/bin/shared_user_peer";
    std::filesystem::copy_file(Helper("shared_user_peer"), program_);
    ASSERT_EQ(::chmod(program_.c_str(), 0755), 0);
    // The installation's data folder: the group's, with the setgid bit.
    data_ = scratch_ + "/data";
    MakeGroupFolder(data_);
    WriteDefinition(file(), Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
    objects_ = scratch_ + "/objects";
    object_folder_ = std::make_unique<qeltest::ScopedEnvironment>("QEL_OBJECT_FOLDER", &objects_);
    old_umask_ = ::umask(0002);  // a group installation's umask
  }
  void TearDown() override {
    peers_.clear();
    if (old_umask_ != static_cast<mode_t>(-1)) ::umask(old_umask_);
    // The objects of the scratch files, wherever they lie now.
    if (!scratch_.empty()) RemoveMachineObjectsOfFiles(scratch_);
    object_folder_.reset();
  }

  // The objects folder as the installation makes it (else /dev/shm).
  void UseObjectsFolder(bool objects_folder) {
    if (objects_folder) MakeGroupFolder(objects_);
  }
  static void MakeGroupFolder(const std::string& folder) {
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
  }

  std::string lock() const { return data_ + "/LOCK.DAT"; }
  std::string file() const { return data_ + "/ADR.DAT"; }
  std::string index() const { return data_ + "/ADR.idx"; }
  // The object's file of the lock table of the lock file (with its mutex).
  std::string TablePath() const { return LockTablePath(lock()); }

  // The helper as the user (a member of the group or not), run from the
  // scratch folder with a platform root of the user's own; its message
  // boxes kept for "message"; the engine's clock at 0.01 (a wait of 60 s
  // is 0.6 s). `read_only_file`: a file the helper sees on a read-only file
  // system (a bind mount in a mount name space of its own).
  qeltest::PeerProcess& StartAs(uid_t user, bool in_group = true, const std::string& read_only_file = "") {
    const std::string root = scratch_ + "/root" + std::to_string(user);
    std::filesystem::create_directory(root);
    EXPECT_EQ(::chown(root.c_str(), user, user), 0);
    qeltest::ScopedEnvironment platform_root("QEL_PLATFORM_ROOT", &root);
    qeltest::ScopedWorkingFolder working(scratch_);
    std::vector<std::string> args{"--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                  in_group ? "--groups=" + std::to_string(kGroup) : "--clear-groups", "--", program_};
    std::string program = kSetpriv;
    if (!read_only_file.empty()) {
      std::string line = "mount --bind -o ro '" + read_only_file + "' '" + read_only_file + "' && exec " + kSetpriv;
      for (const std::string& a : args) line += " '" + a + "'";
      program = "/usr/bin/unshare";
      args = {"--mount", "--propagation", "private", "sh", "-c", line};
    }
    peers_.push_back(std::make_unique<qeltest::PeerProcess>(program, args));
    qeltest::PeerProcess& peer = *peers_.back();
    EXPECT_EQ(peer.Ask("scale 0.01"), "OK");
    return peer;
  }

  // User A makes the record file and writes records 0001..0003, then ends.
  void FileWithThreeRecords() {
    qeltest::PeerProcess& a = StartAs(kUserA);
    ASSERT_EQ(a.Ask("silent"), "OK");
    ASSERT_EQ(a.Ask("register 1 " + lock()), "0");
    ASSERT_EQ(a.Ask("create 1 " + file()), "0");
    const std::string f = a.Ask("open 1 " + file());
    for (const char* key : {"0001", "0002", "0003"}) ASSERT_EQ(a.Ask("write 1 " + f + " " + key), "0");
    ASSERT_EQ(a.Ask("quit 1"), "0");
  }

  EngineEnv env_;
  std::string scratch_, program_, data_, objects_;
  std::unique_ptr<qeltest::ScopedEnvironment> object_folder_;
  mode_t old_umask_ = static_cast<mode_t>(-1);
  std::vector<std::unique_ptr<qeltest::PeerProcess>> peers_;
};

class ObjectsOfOthersTest : public MachineObjectsUsersTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MachineObjectsUsersTest::SetUp();
    if (!IsSkipped()) UseObjectsFolder(GetParam());
  }
  // Someone else makes the object's file first: in /dev/shm the user outside
  // the group; in the objects folder he cannot, so a user of the group who
  // gives it the mode 0666 stands for him there.
  void MakeAsSomeoneElse(const std::string& path, const std::string& command_after = "") {
    qeltest::PeerProcess& outsider = StartAs(kOutsider, false);
    const std::string made = outsider.Ask("makefile " + path + " 666");
    if (!GetParam()) {
      ASSERT_EQ(made, "0") << "anybody may make it in /dev/shm";
      if (!command_after.empty()) {
        ASSERT_EQ(outsider.Ask(command_after + " " + path), "0");
      }
      return;
    }
    ASSERT_EQ(made, "Permission denied") << "nobody outside the group makes anything in the objects folder";
    qeltest::PeerProcess& member = StartAs(kUserC);
    ASSERT_EQ(member.Ask("makefile " + path + " 666"), "0");
    if (!command_after.empty()) {
      ASSERT_EQ(member.Ask(command_after + " " + path), "0");
    }
  }
};

}  // namespace

// A generation mark that someone else made (mode 0666: that user may write
// into it and make a program trust a file another program has changed, the
// road to a lost record) is never used: a program of the group reads the
// file instead of trusting the mark, its change is refused and the message
// names the mark and why; once the mark is gone, changes go on.
TEST_P(ObjectsOfOthersTest, AGenerationMarkMadeBySomeoneElseIsNeverUsed) {
  FileWithThreeRecords();
  const std::string mark = GenerationMarkPath(index());
  std::filesystem::remove(mark);  // gone, as after a restart
  MakeAsSomeoneElse(mark);

  qeltest::PeerProcess& b = StartAs(kUserB);
  ASSERT_EQ(b.Ask("register 2 " + lock()), "0");
  const std::string f = b.Ask("open 2 " + file());
  ASSERT_GT(std::stoi(f), 0) << f;
  EXPECT_EQ(b.Ask("count 2 " + f), "3") << "the file read, not the mark trusted";
  EXPECT_EQ(b.Ask("write 2 " + f + " 0004"), "-9") << "a change nobody would be told of";
  const std::string message = b.Ask("message");
  EXPECT_NE(message.find("Objekt " + mark + " nicht verwendet: nicht von der Installation angelegt"), std::string::npos)
      << message;
  EXPECT_NE(message.find("Rechte 0666; erwartet Rechte 0660, Gruppe " + std::to_string(kGroup)), std::string::npos)
      << message;
  EXPECT_EQ(qeltest::ReadFileBytes(mark), "") << "nothing written into it";
  EXPECT_EQ(b.Ask("read 2 " + f + " 0004"), "-5");

  std::filesystem::remove(mark);
  EXPECT_EQ(b.Ask("write 2 " + f + " 0004"), "0");
  EXPECT_EQ(b.Ask("quit 2"), "0");
  qeltest::PeerProcess& fresh = StartAs(kUserA);
  ASSERT_EQ(fresh.Ask("silent"), "OK");
  ASSERT_EQ(fresh.Ask("register 3 " + lock()), "0");
  const std::string g = fresh.Ask("open 3 " + file());
  EXPECT_EQ(fresh.Ask("count 3 " + g), "4");
  EXPECT_EQ(fresh.Ask("read 3 " + g + " 0004"), "0");
  EXPECT_EQ(fresh.Ask("quit 3"), "0");
}

// The lock table (with its mutex) made by someone else, who holds a lock on
// its byte 0 (where a first opener initialises the mutex): a program of the
// group neither waits for that lock nor uses the table; its registration
// fails and the message names the table.
TEST_P(ObjectsOfOthersTest, ALockTableMadeBySomeoneElseStopsNobody) {
  FileWithThreeRecords();
  RemoveMachineObjectsOfFiles(data_);  // gone, as after a restart
  const std::string table = TablePath();
  ASSERT_FALSE(std::filesystem::exists(table)) << table;
  MakeAsSomeoneElse(table, "lockbyte");

  qeltest::PeerProcess& b = StartAs(kUserB);
  b.Send("register 2 " + lock());
  const std::string answer = b.Receive(20000);
  EXPECT_EQ(answer, "-100") << "an answer at once, not a wait for the other's lock";
  const std::string message = b.Ask("message");
  EXPECT_NE(message.find("Objekt " + table + " nicht verwendet: nicht von der Installation angelegt"),
            std::string::npos)
      << message;
}

// The file where the lock table's mutex lay before it moved into the table,
// made by someone else who holds a lock on its byte 0: a registration used
// to wait for that lock for ever; the engine has no such file any more.
TEST_P(ObjectsOfOthersTest, AMutexFileMadeBySomeoneElseStopsNobody) {
  FileWithThreeRecords();
  RemoveMachineObjectsOfFiles(data_);  // gone, as after a restart
  platform::MachineObjectScope scope;
  ASSERT_TRUE(platform::SharedFileObjectScope(lock(), &scope));
  const std::string mutex =
      platform::MachineObjectFolder() + platform::MachineObjectName("Mut_QELVornixsLock", scope) + ".mutex";
  MakeAsSomeoneElse(mutex, "lockbyte");

  qeltest::PeerProcess& b = StartAs(kUserB);
  ASSERT_EQ(b.Ask("silent"), "OK");
  b.Send("register 2 " + lock());
  EXPECT_EQ(b.Receive(20000), "0") << "an answer at once, not a wait for the other's lock";
  const std::string f = b.Ask("open 2 " + file());
  EXPECT_EQ(b.Ask("write 2 " + f + " 0004"), "0");
  EXPECT_EQ(b.Ask("quit 2"), "0");
}

INSTANTIATE_TEST_SUITE_P(Places, ObjectsOfOthersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "ObjectsFolder" : "SharedMemory";
                         });

// A program of the group that holds the lock on byte 0 of the lock table the
// engine made (where its mutex is initialised): the others wait for it no
// longer than the engine's dead-lock time-out (60001 ms on the engine's
// clock) and then fail their registration.
TEST_F(MachineObjectsUsersTest, NoWaitOnAMachineWideObjectOutlastsTheDeadLockTimeOut) {
  UseObjectsFolder(true);
  FileWithThreeRecords();
  const std::string table = TablePath();
  ASSERT_TRUE(std::filesystem::exists(table)) << table;
  qeltest::PeerProcess& holder = StartAs(kUserC);
  ASSERT_EQ(holder.Ask("lockbyte " + table), "0");
  qeltest::PeerProcess& b = StartAs(kUserB);
  ASSERT_EQ(b.Ask("silent"), "OK");
  b.Send("register 2 " + lock());
  EXPECT_EQ(b.Receive(20000), "-100") << "given up after 60001 ms of the clock (0.6 s)";
}

// A user outside the installation's group cannot use its objects folder: his
// program does not register, and says which folder and why, rather than keep
// its objects in /dev/shm, where the group's programs would not meet them.
TEST_F(MachineObjectsUsersTest, AUserOutsideTheGroupDoesNotRegisterBesideTheObjectsFolder) {
  UseObjectsFolder(true);
  ASSERT_EQ(::chmod(data_.c_str(), 02777), 0);  // the data folder he could use
  qeltest::PeerProcess& outsider = StartAs(kOutsider, false);
  EXPECT_EQ(outsider.Ask("register 9 " + lock()), "-100");
  const std::string message = outsider.Ask("message");
  const group* named = ::getgrgid(kGroup);
  const std::string groupName = named != nullptr ? named->gr_name : std::to_string(kGroup);
  EXPECT_NE(message.find("Objektordner " + objects_ + " nicht verwendbar: keine Rechte darin (Rechte 2770, Besitzer root, "
                         "Gruppe " + groupName + "; Benutzer "),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("Prozess 65534"), std::string::npos) << message;
  EXPECT_NE(message.find("Abhilfe: der Administrator nimmt den Benutzer "), std::string::npos) << message;
  EXPECT_NE(message.find("usermod -aG " + groupName + " "), std::string::npos) << message;
  EXPECT_EQ(outsider.Ask("quit 9"), "0");
}

// User A registered; user B of the group cannot write the counter of active
// applications "VORNIXS.APP" (A's file of mode 0644; a read-only file
// system): B's registration fails (-100) naming the file and the cause, and
// takes no slot, rather than run uncounted (the counter would read 1 with two
// programs running, and give the only-one-app lock to one of them).
TEST_F(MachineObjectsUsersTest, ARegistrationThatCannotCountItselfFails) {
  UseObjectsFolder(true);
  const std::string app = data_ + "/VORNIXS.APP";
  const std::string users = data_ + "/curusers.lok";
  struct Case {
    const char* name;
    bool read_only_mount;
    const char* cause;
  };
  const Case cases[] = {
      {"mode 0644 of user A", false, "keine Schreibrechte (Rechte 0644, Besitzer 41021"},
      {"read-only file system", true, "Dateisystem schreibgesch\xC3\xBCtzt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.read_only_mount && std::system("unshare --mount --propagation private sh -c "
                                         "'mount --bind -o ro /tmp /tmp' >/dev/null 2>&1") != 0) {
      std::printf("[  SKIPPED ] %s: no mount name space with bind mounts here\n", c.name);
      continue;
    }
    qeltest::PeerProcess& a = StartAs(kUserA);
    ASSERT_EQ(a.Ask("silent"), "OK");
    ASSERT_EQ(a.Ask("register 1 " + lock()), "0");
    ASSERT_EQ(a.Ask("apps 1"), "1");
    if (!c.read_only_mount) {
      ASSERT_EQ(::chmod(app.c_str(), 0644), 0);
    }

    qeltest::PeerProcess& b = StartAs(kUserB, true, c.read_only_mount ? app : "");
    EXPECT_EQ(b.Ask("register 2 " + lock()), "-100") << "B must not run uncounted";
    const std::string message = b.Ask("message");
    EXPECT_NE(message.find("Keine Anmeldung: " + app + " nicht beschreibbar: " + c.cause), std::string::npos)
        << message;
    EXPECT_EQ(std::filesystem::file_size(users), 308u) << "A's slot alone";
    EXPECT_EQ(a.Ask("apps 1"), "1");
    EXPECT_EQ(b.Ask("quit 2"), "0");
    EXPECT_EQ(a.Ask("quit 1"), "0");
    peers_.clear();
    std::filesystem::remove(app);
    std::filesystem::remove(users);
  }
}

// Two users of one workstation work on one data folder of their group, each
// with a platform root of their own (the default root is a folder in each
// user's home). The machine-wide lock table of local mode must be the same
// for both (its namespace comes from the shared lock file, not from the
// root) and usable by both (its objects take the group of the lock file,
// mode 0660): a transaction of one keeps the other out, and after it the
// other goes on.
//
// Runs the helper program (its copy in a scratch folder the users can
// reach) under two numeric test users with setpriv (no accounts needed);
// skipped with a message where the test does not run as root or setpriv
// is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/root.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/other_user.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/scoped_environment.h"

using namespace enginetest;

namespace {

constexpr uid_t kUserA = 41001;
constexpr uid_t kUserB = 41002;
// The users of the slot test: others, so that tests run side by side never
// count or remove each other's machine-wide objects.
constexpr uid_t kOwnerA = 41003;
constexpr uid_t kOwnerB = 41004;
constexpr gid_t kSharedGroup = 41100;
const char* const kUnshare = "/usr/bin/unshare";

class SharedUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qeltest::CanRunAsOtherUsers()) GTEST_SKIP() << "needs root and setpriv to start programs as two test users";
    ASSERT_EQ(scratch_.Unreachable(), "");
    peer_ = scratch_.Add(Helper("shared_user_peer"));
    const std::string top = env_.dir().path();
    ::chmod(top.c_str(), 0755);  // the users reach their folders (names are matched without case)
    data_ = top + "/data";
    std::filesystem::create_directory(data_);
    // The installation's data folder: the group's, with the setgid bit so
    // that what is made in it takes the group.
    ASSERT_EQ(::chown(data_.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(data_.c_str(), 02770), 0);
    WriteDefinition(data_ + "/ADR.DAT", Definition('I', 16, {{0, 4, kaAlphaNumerisch}}));
    // The machine's objects folder, as the installation makes it.
    const std::string objects = top + "/objects";
    std::filesystem::create_directory(objects);
    ASSERT_EQ(::chown(objects.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(objects.c_str(), 02770), 0);
    objects_folder_ = std::make_unique<qeltest::ScopedEnvironment>("QEL_OBJECT_FOLDER", &objects);
    old_umask_ = ::umask(0002);  // a group installation's umask
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    if (old_umask_ != static_cast<mode_t>(-1)) ::umask(old_umask_);
    std::error_code ec;
    for (const std::string& object : UsersObjects()) std::filesystem::remove(object, ec);
    objects_folder_.reset();
  }

  // The machine-wide objects that the test users made: the lock table's and
  // the index file's generation mark.
  std::vector<std::string> UsersObjects() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec)) {
      struct stat st {};
      const std::string name = entry.path().filename().string();
      if ((name.find("QELVornixsLock") == std::string::npos && name.find("QELVornixsGen") == std::string::npos) ||
          ::stat(entry.path().c_str(), &st) != 0 || (st.st_uid != user_a_ && st.st_uid != user_b_))
        continue;
      found.push_back(entry.path().string());
    }
    return found;
  }

  // The helper as the user, with a platform root of the user's own; its
  // boxes kept for "message" rather than silenced when asked. `ro_file`: a
  // file that the helper sees on a read-only file system (a bind mount in a
  // mount name space of its own).
  std::unique_ptr<qeltest::PeerProcess> StartAs(uid_t user, bool silent = true, const std::string& ro_file = "") {
    const std::string root = env_.dir().path() + "/root" + std::to_string(user);
    std::filesystem::create_directory(root);
    EXPECT_EQ(::chown(root.c_str(), user, user), 0);
    const char* old_root = std::getenv("QEL_PLATFORM_ROOT");
    const std::string saved = old_root != nullptr ? old_root : "";
    ::setenv("QEL_PLATFORM_ROOT", root.c_str(), 1);
    std::vector<std::string> args = qeltest::AsUser({user, user, {kSharedGroup}}, scratch_.path(), {peer_});
    std::string program = args.front();
    if (!ro_file.empty()) {
      const std::string line =
          "mount --bind -o ro '" + ro_file + "' '" + ro_file + "' && exec " + qeltest::ShellCommand(args);
      program = kUnshare;
      args = {"--mount", "--propagation", "private", "sh", "-c", line};
    } else {
      args.erase(args.begin());
    }
    auto peer = std::make_unique<qeltest::PeerProcess>(program, args);
    ::setenv("QEL_PLATFORM_ROOT", saved.c_str(), 1);
    if (silent) {
      EXPECT_EQ(peer->Ask("silent"), "OK");
    }
    EXPECT_EQ(peer->Ask("scale 0.01"), "OK");  // a wait of 60 s is 0.6 s
    return peer;
  }

  EngineEnv env_;
  qeltest::ScratchFolder scratch_;  // the helper, where the users reach it
  std::string peer_;
  uid_t user_a_ = kUserA;
  uid_t user_b_ = kUserB;
  std::string data_;
  mode_t old_umask_ = static_cast<mode_t>(-1);
  std::unique_ptr<qeltest::ScopedEnvironment> objects_folder_;
  std::unique_ptr<qeltest::PeerProcess> a_, b_;
};

}  // namespace

TEST_F(SharedUsersTest, TwoUsersWithRootsOfTheirOwnShareOneLockTable) {
  const std::string lock = data_ + "/LOCK.DAT";
  const std::string file = data_ + "/ADR.DAT";
  a_ = StartAs(kUserA);
  b_ = StartAs(kUserB);
  ASSERT_EQ(a_->Ask("register 1 " + lock), "0");
  ASSERT_EQ(a_->Ask("create 1 " + file), "0");
  const std::string fa = a_->Ask("open 1 " + file);
  ASSERT_GT(std::stoi(fa), 0);
  ASSERT_EQ(a_->Ask("write 1 " + fa + " 0001"), "0");
  ASSERT_EQ(b_->Ask("register 2 " + lock), "0");
  const std::string fb = b_->Ask("open 2 " + file);
  ASSERT_GT(std::stoi(fb), 0);

  // A holds the file: B's change waits and gives up.
  ASSERT_EQ(a_->Ask("hold 1 " + fa), "-1");
  EXPECT_EQ(b_->Ask("write 2 " + fb + " 0002"), "-9") << "B must not change the file while A holds it";
  ASSERT_EQ(a_->Ask("release 1 " + fa), "0");
  // Now B goes on, and each sees the other's records.
  EXPECT_EQ(b_->Ask("write 2 " + fb + " 0002"), "0") << "B can use the lock table that A made";
  EXPECT_EQ(a_->Ask("read 1 " + fa + " 0002"), "0");
  EXPECT_EQ(b_->Ask("read 2 " + fb + " 0001"), "0");

  // One table for both, its objects the group's with rights 0660.
  int found = 0;
  for (const std::string& object : UsersObjects()) {
    struct stat st {};
    ASSERT_EQ(::stat(object.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kSharedGroup) << object;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << object;
    ++found;
  }
  EXPECT_EQ(found, 3) << "the table (with its mutex and marks), and the generation marks of the record file's "
                          "index and of the lock file (an index file too), once";
  EXPECT_EQ(a_->Ask("quit 1"), "0");
  EXPECT_EQ(b_->Ask("quit 2"), "0");
}

// User A made the data folder's files; user B of the group cannot write the
// user slot file: B's registration fails (-100) and says which file and why,
// rather than run without a slot (invisible to the only-one-app lock and to
// a repair of the lock file that A may then start).
TEST_F(SharedUsersTest, ARegistrationThatCannotWriteItsSlotFails) {
  user_a_ = kOwnerA;
  user_b_ = kOwnerB;
  const std::string lock = data_ + "/LOCK.DAT";
  const std::string users = data_ + "/curusers.lok";
  struct Case {
    const char* name;
    mode_t umask;            // A's umask
    bool owned_by_root;      // the file given to root:root after A's login
    bool read_only_mount;    // B sees the file on a read-only file system
    const char* cause;       // what the message names
  };
  const Case cases[] = {
      {"mode 0644 of user A", 0022, false, false, "keine Schreibrechte (Rechte 0644, Besitzer 41003"},
      {"another owner and group", 0002, true, false, "keine Schreibrechte (Rechte 0664, Besitzer 0, Gruppe 0"},
      {"read-only file system", 0002, false, true, "Dateisystem schreibgesch\xC3\xBCtzt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_, ec))
      if (entry.path().filename() != "ADR.def") std::filesystem::remove(entry.path(), ec);
    if (c.read_only_mount && std::system("unshare --mount --propagation private sh -c "
                                         "'mount --bind -o ro /tmp /tmp' >/dev/null 2>&1") != 0) {
      std::printf("[  SKIPPED ] %s: no mount name space with bind mounts here\n", c.name);
      continue;
    }
    ::umask(c.umask);
    a_ = StartAs(user_a_);
    ASSERT_EQ(a_->Ask("register 1 " + lock), "0");
    if (c.owned_by_root) {
      ASSERT_EQ(::chown(users.c_str(), 0, 0), 0);
    }
    b_ = StartAs(user_b_, /*silent=*/false, c.read_only_mount ? users : "");
    EXPECT_EQ(b_->Ask("register 2 " + lock), "-100") << "B must not run without a slot";
    const std::string message = b_->Ask("message");
    EXPECT_NE(message.find(users), std::string::npos) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    EXPECT_EQ(std::filesystem::file_size(users), 308u) << "A's slot alone";
    EXPECT_EQ(b_->Ask("quit 2"), "0");
    EXPECT_EQ(a_->Ask("quit 1"), "0");
    a_.reset();
    b_.reset();
  }
}

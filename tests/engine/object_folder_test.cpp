// Where the engine keeps its machine-wide objects (the lock table with its
// mutex and marks, the generation marks): in the machine's objects folder
// when it exists - regular files there - else in /dev/shm; and a program
// that may not use an existing objects folder does not register, rather
// than keep its objects where the others do not look.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/DataFile.h"
#include "engine/locking/LockTable.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "platform/ipc/named_object.h"
#include "platform/root.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"
#include "tests/testsupport/scoped_environment.h"

using namespace enginetest;

namespace {

constexpr int32_t kTask = 73;

class ObjectFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { NetworkRecord::Instance().SetInstalled(false); }
  void TearDown() override {
    cTaskList::Free();
    std::error_code ec;
    if (!left_over_.empty()) std::filesystem::remove(left_over_, ec);
  }

  std::string lock_path() const { return env_.file("LOCK.DAT"); }
  std::string data_path() const { return env_.file("ADR.DAT"); }

  int32_t Register() { return RegisterProcessTask(kTask, lock_path().c_str(), false, "MEIER", "PC1", "PROG"); }

  // Makes the test's files: the lock file (a task registers), the record
  // file and its index. Their objects lie where objects go now; then the
  // process holds no task and no lock table.
  void MakeFiles() {
    ASSERT_EQ(Register(), 0);
    WriteDefinition(data_path(), Definition('I', 8, {{0, 4, kaAlphaNumerisch}}, 4711));
    cTaskVars& vars = cTaskList::Instance().GetTask(kTask);
    DataFile file(&vars.Cache(), &vars.RecordLockFile());
    ASSERT_TRUE(file.CreateFromDef(Utf8ToAnsi(data_path())));
    QuitProcessTask(kTask);
    cTaskList::Free();
    FreeLockObject();
    spaces_ = SpacesOfFiles();
  }

  // The namespaces (device and inode) of the files in the test's folder now.
  std::vector<std::string> SpacesOfFiles() const {
    std::vector<std::string> spaces;
    for (const auto& entry : std::filesystem::directory_iterator(env_.dir().path())) {
      platform::MachineObjectScope scope;
      if (entry.is_regular_file() && platform::SharedFileObjectScope(entry.path().string(), &scope))
        spaces.push_back(scope.name_space + "_");
    }
    return spaces;
  }

  // A task registers, opens the record file and writes the record of the
  // key: the lock table and the generation marks are made (or opened).
  void RegisterAndWrite(const std::string& key) {
    ASSERT_EQ(Register(), 0);
    cTaskVars& vars = cTaskList::Instance().GetTask(kTask);
    DataFile file(&vars.Cache(), &vars.RecordLockFile());
    ASSERT_TRUE(file.Open(Utf8ToAnsi(data_path())));
    std::string rec = key + "....";
    ASSERT_TRUE(file.Write(rec.data(), nullptr));
    file.Close();
    QuitProcessTask(kTask);
  }

  // The names of the objects in a folder of the files the test made: those
  // whose names begin with the namespace (device and inode) of one of the
  // files MakeFiles left (a file made later, a journal say, may have the
  // inode of an earlier file whose objects are still there).
  std::vector<std::string> ObjectsIn(const std::string& folder) const {
    const std::vector<std::string> spaces = spaces_.empty() ? SpacesOfFiles() : spaces_;
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      for (const std::string& space : spaces)
        if (entry.path().filename().string().rfind(space, 0) == 0) found.push_back(entry.path().filename().string());
    return found;
  }

  // Removes what earlier files of the same device and inode as the test's
  // files left in a folder where the engine has made nothing for the
  // test's files yet (objects outlive their files). From then on every
  // object of the test's files there is one the test made: nothing else
  // can make one while the files exist.
  void RemoveObjectsOfEarlierFiles(const std::string& folder) {
    for (const std::string& name : ObjectsIn(folder)) {
      std::error_code ec;
      ASSERT_TRUE(std::filesystem::remove(folder + "/" + name, ec)) << name << " left by an earlier file: " << ec;
    }
  }

  EngineEnv env_;
  std::vector<std::string> spaces_;  // of the files MakeFiles left
  std::string left_over_;  // an object file the test makes itself
};

}  // namespace

TEST_F(ObjectFolderTest, TheObjectsAreFilesOfTheObjectsFolderWhenItExistsElseOfSharedMemory) {
  MakeFiles();
  RemoveObjectsOfEarlierFiles("/dev/shm");
  RegisterAndWrite("0001");
  const std::vector<std::string> in_folder = ObjectsIn(env_.objects_folder());
  EXPECT_EQ(in_folder.size(), 3u) << "the table (with its mutex and marks), the marks of ADR.idx and LOCK.DAT";
  for (const std::string& name : in_folder) {
    struct stat st {};
    ASSERT_EQ(::lstat((env_.objects_folder() + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << name;
  }
  EXPECT_TRUE(ObjectsIn("/dev/shm").empty()) << "nothing where RemoveIPC reaches";

  // Without the folder, in /dev/shm.
  env_.UseFallBackFolder();
  cTaskList::Free();
  RegisterAndWrite("0002");
  EXPECT_EQ(ObjectsIn("/dev/shm").size(), 3u);
  EXPECT_EQ(platform::MachineObjectFolder(), "/dev/shm");
}

// The objects folder exists, but this program may not use it: its
// registration fails (-100) and says which folder and why; nothing goes to
// /dev/shm instead, where the other programs would not meet it.
TEST_F(ObjectFolderTest, AProgramThatMayNotUseTheObjectsFolderDoesNotRegister) {
  struct Case {
    const char* name;
    std::string folder;
    const char* cause;
    bool needs_root;
  };
  const std::string top = env_.dir().path();
  std::filesystem::create_directory(top + "/good");
  ASSERT_EQ(::chmod((top + "/good").c_str(), 02770), 0);
  std::filesystem::create_symlink(top + "/good", top + "/link");
  std::filesystem::create_directory(top + "/everybody");
  ASSERT_EQ(::chmod((top + "/everybody").c_str(), 0777), 0);
  qeltest::WriteFileBytes(top + "/file", "");
  std::filesystem::create_directory(top + "/stranger");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((top + "/stranger").c_str(), 41031, 41031), 0);
  }
  MakeFiles();
  RemoveObjectsOfEarlierFiles("/dev/shm");
  const Case cases[] = {
      {"a symbolic link", top + "/link", "ein symbolischer Link", false},
      {"a file", top + "/file", "kein Ordner", false},
      {"a folder everybody may write", top + "/everybody", "alle Benutzer d\xC3\xBCrfen darin schreiben (Rechte 0777)",
       false},
      {"a folder of another user", top + "/stranger", "geh\xC3\xB6rt Benutzer 41031, weder root noch diesem Benutzer", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    qeltest::ScopedEnvironment folder("QEL_OBJECT_FOLDER", &c.folder);
    env_.Clear();
    EXPECT_EQ(Register(), -100);
    const std::string message = "Objektordner " + c.folder + " nicht verwendbar: " + c.cause;
    EXPECT_TRUE(env_.Reported(message)) << message;
    EXPECT_EQ(cTaskList::Instance().Count(), 0);
    EXPECT_TRUE(ObjectsIn("/dev/shm").empty());
    cTaskList::Free();
  }
  // The folder of the installation's shape is used.
  const std::string good = top + "/good";
  qeltest::ScopedEnvironment folder("QEL_OBJECT_FOLDER", &good);
  EXPECT_EQ(Register(), 0);
  QuitProcessTask(kTask);
}

// Objects outlive their files, and a later file may get the same device and
// inode - in a folder of another group. A generation mark left by such an
// earlier file (made before this one, of another group) is not refused for
// ever: it is removed and made anew for this file, whose records are
// written. (Left in place, every write failed with work error 16.)
TEST_F(ObjectFolderTest, AnObjectLeftByAnEarlierFileOfTheSameInodeIsMadeAnew) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the object another group";
  constexpr gid_t kOtherGroup = 41131;
  for (const bool fall_back : {false, true}) {
    SCOPED_TRACE(fall_back ? "in /dev/shm" : "in the objects folder");
    if (fall_back) env_.UseFallBackFolder();
    const std::string folder = platform::MachineObjectFolder();
    // The earlier file's mark, made before the file.
    left_over_ = folder + "/left-over-" + std::to_string(::getpid());
    qeltest::WriteFileBytes(left_over_, std::string(8, '\0'));
    ASSERT_EQ(::chown(left_over_.c_str(), 0, kOtherGroup), 0);
    ASSERT_EQ(::chmod(left_over_.c_str(), 0660), 0);
    MakeFiles();
    RegisterAndWrite("0001");
    const std::string mark = GenerationMarkPath(env_.file("ADR.idx"));
    ASSERT_FALSE(mark.empty());
    ASSERT_EQ(::rename(left_over_.c_str(), mark.c_str()), 0);

    cTaskList::Free();
    ASSERT_EQ(Register(), 0);
    {
      cTaskVars& vars = cTaskList::Instance().GetTask(kTask);
      DataFile file(&vars.Cache(), &vars.RecordLockFile());
      ASSERT_TRUE(file.Open(Utf8ToAnsi(data_path())));
      std::string rec = "0002....";
      EXPECT_TRUE(file.Write(rec.data(), nullptr)) << "the record is written";
      file.Close();
    }
    QuitProcessTask(kTask);
    struct stat made {};
    ASSERT_EQ(::stat(mark.c_str(), &made), 0);
    EXPECT_EQ(made.st_gid, 0u) << "the mark is made anew, of the file's group";
    EXPECT_EQ(made.st_mode & 07777, 0660u);
    cTaskList::Free();
    // The next round makes the files anew; their objects go first, else
    // they would be left to a later file of the same device and inode.
    RemoveMachineObjectsOfFiles(env_.dir().path());
    std::filesystem::remove(data_path());
    std::filesystem::remove(env_.file("ADR.idx"));
  }
}

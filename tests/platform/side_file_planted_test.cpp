// What another user of the folder puts under a side file's name (the
// engine's rollback journal beside an index file) before a writer or a
// remover comes: a FIFO or a device node is never opened (a device's
// driver would act on the open, a FIFO's peer learns of it), and neither a
// file of two names nor the target of a link is opened for writing. The
// writer gets a new file of its own in its place; the remover leaves the
// thing where it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_rights.h"
#include "platform/side_file.h"
#include "tests/testsupport/temp_dir.h"

using platform::SideFile;

namespace {

// Counts the opens of one file (inotify's IN_OPEN on its inode): a look
// by path (O_PATH) is no open.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Valid() const { return fd_ >= 0; }
  int Opens() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->mask & IN_OPEN) ++opens;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int fd_;
};

struct Planted {
  const char* what;
  bool needsRoot;
  // Puts the thing at `at`; `outside` is a file elsewhere it may name.
  std::function<bool(const std::string& at, const std::string& outside)> plant;
  // Whether it is a FIFO or device (watched for opens).
  bool special;
};

const Planted kPlanted[] = {
    {"a FIFO", false, [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0666) == 0; },
     true},
    {"a device node", true,
     [](const std::string& at, const std::string&) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     true},
    {"a second name of a file elsewhere", false,
     [](const std::string& at, const std::string& outside) { return ::link(outside.c_str(), at.c_str()) == 0; },
     false},
    {"a link to a file elsewhere", false,
     [](const std::string& at, const std::string& outside) { return ::symlink(outside.c_str(), at.c_str()) == 0; },
     false},
};

class SideFilePlanted : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_ = dir_.file("T.JNL");
    const std::string index = dir_.file("T.IDX");
    qeltest::WriteFileBytes(index, "index");
    struct stat st {};
    ASSERT_EQ(::stat(index.c_str(), &st), 0);
    beside_ = platform::FileRightsOf(st);
    std::filesystem::create_directory(dir_.file("elsewhere"));
    outside_ = dir_.file("elsewhere/kept");
  }
  bool Skip(const Planted& p) const { return p.needsRoot && ::geteuid() != 0; }
  // Puts what the case names at the journal's name, beside a fresh file
  // elsewhere that must keep its bytes.
  void Plant(const Planted& p) {
    std::filesystem::remove(journal_);
    qeltest::WriteFileBytes(outside_, "the other file's bytes");
    ASSERT_TRUE(p.plant(journal_, outside_));
  }

  qeltest::TempDir dir_;
  std::string journal_;
  std::string outside_;
  platform::FileRights beside_;
};

TEST_F(SideFilePlanted, AWriterNeverOpensWhatWasPlantedAndWritesAFileOfItsOwn) {
  for (const Planted& p : kPlanted) {
    if (Skip(p)) continue;
    SCOPED_TRACE(p.what);
    ASSERT_NO_FATAL_FAILURE(Plant(p));
    OpenWatch watch(journal_);
    ASSERT_TRUE(watch.Valid());
    {
      SideFile file;
      ASSERT_TRUE(file.OpenForWriting(journal_, beside_));
      const std::string text = "journal";
      ASSERT_TRUE(file.WriteAt(0, {{text.data(), text.size()}}));
    }
    if (p.special) {
      EXPECT_EQ(watch.Opens(), 0) << "opened for reading or writing";
    }
    struct stat st {};
    ASSERT_EQ(::lstat(journal_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << "a new plain file in its place";
    EXPECT_EQ(qeltest::ReadFileBytes(journal_), "journal");
    EXPECT_EQ(qeltest::ReadFileBytes(outside_), "the other file's bytes");
  }
}

TEST_F(SideFilePlanted, ARemoverNeverOpensWhatWasPlantedAndLeavesIt) {
  for (const Planted& p : kPlanted) {
    if (Skip(p)) continue;
    SCOPED_TRACE(p.what);
    ASSERT_NO_FATAL_FAILURE(Plant(p));
    OpenWatch watch(journal_);
    ASSERT_TRUE(watch.Valid());
    bool asked = false;
    EXPECT_FALSE(SideFile::RemoveUnused(journal_, [&] {
      asked = true;
      return true;
    }));
    EXPECT_FALSE(asked);
    if (p.special) {
      EXPECT_EQ(watch.Opens(), 0) << "opened for reading or writing";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(journal_) || std::filesystem::exists(journal_)) << "left where it is";
    EXPECT_EQ(qeltest::ReadFileBytes(outside_), "the other file's bytes");
  }
}

}  // namespace

// A side file (the engine's rollback journal beside an index file) that a
// remover holds for a moment - the last program to close the index looks at
// its modify flag, then removes the journal - is waited for by a writer,
// also when the moment lasts long on a busy machine. (The writer gave up
// after 100 tries of about 0.1 ms: under load its change failed with access
// denied, -9 or -100 for the caller, while the remover was alive.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/file_rights.h"
#include "platform/side_file.h"
#include "tests/testsupport/temp_dir.h"

using platform::SideFile;

TEST(SideFileWaitTest, AWriterWaitsForARemoverThatHoldsTheFile) {
  qeltest::TempDir dir;
  const std::string journal = dir.file("T.JNL");
  const std::string index = dir.file("T.IDX");
  qeltest::WriteFileBytes(index, "index");
  struct stat st {};
  ASSERT_EQ(::stat(index.c_str(), &st), 0);
  const platform::FileRights beside = platform::FileRightsOf(st);
  constexpr int kRounds = 50;
  int opened = 0;
  for (int round = 0; round < kRounds; ++round) {
    {
      SideFile made;  // there, and nobody writes it
      ASSERT_TRUE(made.OpenForWriting(journal, beside));
    }
    std::atomic<bool> holding{false};
    std::thread remover([&] {
      // It looks at something for 50 ms, then keeps the file.
      SideFile::RemoveUnused(journal, [&] {
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
      });
    });
    while (!holding) std::this_thread::yield();
    SideFile writer;
    if (writer.OpenForWriting(journal, beside)) ++opened;
    remover.join();
  }
  EXPECT_EQ(opened, kRounds) << "writers that waited for the remover";
}

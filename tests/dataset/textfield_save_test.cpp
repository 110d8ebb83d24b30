// A failed save of a text field file never loses the file: the old file
// stays byte for byte, the lines stay in memory and the file stays marked
// changed. Failures come from another process: one that holds the file
// without write sharing, and one that saves under a file-size limit (which
// root cannot bypass either).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/Win32Exceptions.h"
#include "core/text/codec.h"
#include "dataset/textfiles/cCSVFile.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

const std::string kOriginal = "Nr;Name\r\n1;Meier\r\n2;Huber\r\n";

std::string Peer() { return std::string(QEL_TEST_HELPER_DIR) + "/textfile_peer"; }

TEST(TextFieldSave, AFileHeldWithoutWriteSharingIsRefusedAndKept) {
  qeltest::TempDir dir;
  const std::string path = dir.file("DATA.CSV");
  qeltest::WriteFileBytes(path, kOriginal);
  auto file = cCSVFile::createAndLoadFile(Utf8ToUnicode(path));
  file->Fields()->GetField(1)->SetAsString(u"Maier");

  for (const char* share : {"0", "1"}) {  // no sharing; readers only
    SCOPED_TRACE(share);
    qeltest::PeerProcess peer(Peer());
    ASSERT_EQ(peer.Ask("hold " + path + " " + share), "OK");
    try {
      file->Save();
      FAIL() << "no exception";
    } catch (const EWin32FileIsLocked& e) {
      EXPECT_EQ(e.ErrNo(), 32u);
      EXPECT_NE(UnicodeToUtf8(e.Message()).find(path), std::string::npos);
    }
    EXPECT_EQ(qeltest::ReadFileBytes(path), kOriginal);
    EXPECT_TRUE(file->FileIsChanged());
    EXPECT_EQ(UnicodeToUtf8(file->Daten()->GetString(0)), "1;Maier");
    EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"DATA.CSV"});
    ASSERT_EQ(peer.Ask("release"), "OK");
  }
  // A reader that lets others write does not stop the save.
  qeltest::PeerProcess peer(Peer());
  ASSERT_EQ(peer.Ask("hold " + path + " 3"), "OK");
  file->Save();
  EXPECT_FALSE(file->FileIsChanged());
  EXPECT_EQ(qeltest::ReadFileBytes(path), "Nr;Name\r\n1;Maier\r\n2;Huber\r\n");
}

TEST(TextFieldSave, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile) {
  qeltest::TempDir dir;
  const std::string path = dir.file("DATA.CSV");
  qeltest::WriteFileBytes(path, kOriginal);
  qeltest::PeerProcess peer(Peer());
  const std::string answer = peer.Ask("savelimited " + path + " 100");
  EXPECT_EQ(answer.rfind("EXC EWin32FileWrite changed=1 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(path), std::string::npos) << answer;
  EXPECT_EQ(qeltest::ReadFileBytes(path), kOriginal);
  EXPECT_EQ(qeltest::FolderNames(dir.path()), std::vector<std::string>{"DATA.CSV"});

  // The same save without a limit works (the limit was the only obstacle).
  qeltest::PeerProcess unlimited(Peer());
  EXPECT_EQ(unlimited.Ask("savelimited " + path + " 100000"), "SAVED");
  EXPECT_EQ(qeltest::ReadFileBytes(path).substr(0, 13), "Nr;Name\r\nxxxx");
}

}  // namespace

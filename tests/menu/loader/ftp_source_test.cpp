// The FTP source against pyftpdlib on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderForFTP.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "tests/testsupport/message_box_recorder.h"
#include "support/loader_fixture.h"
#include "support/test_servers.h"

namespace qeltest {
namespace {

// The account's password on the test server, written to the password file the loader reads.
constexpr const char* kPassword = "ftp-test-Pw_9";

class FtpSourceBase : public LoaderTest {
 protected:
  // Builds a remote tree under ftproot/2022/kv with mixed-case names, and puts outside.txt above
  // it so that escapes can be checked. It starts the server of the subclass's kind, writes the
  // password file with mode 0600, and lets the standard registration pick the FTP source from the
  // options.
  void SetUp() override {
    LoaderTest::SetUp();
    const std::string kv = dir_.file("ftproot/2022/kv");
    std::filesystem::create_directories(kv + "/SETUP/data");
    std::filesystem::create_directories(kv + "/MenuData");
    WriteFileBytes(kv + "/SETUP/data/x.Zip", "zip bytes");
    WriteFileBytes(kv + "/SETUP/data/Y.txt", "why");
    WriteFileBytes(kv + "/MenuData/QelFolio.txt", "the menu");
    WriteFileBytes(dir_.file("ftproot/outside.txt"), "not in the remote folder");
    server_ = std::make_unique<FtpServer>(dir_.path(), dir_.file("ftproot"), "qelsetups", kPassword, kind());
    ASSERT_TRUE(server_->started()) << server_->Log();
    WritePasswordFile(kPassword, 0600);
    Configure({});
    registerStandardDataLoaders();
    ASSERT_EQ(cDataLoader::getDataLoader()->FType, dltFTP);
  }

  virtual FtpServerKind kind() const = 0;
  // Every server kind except kMlsd is expected to be walked with LIST.
  bool listOnly() const { return kind() != FtpServerKind::kMlsd; }
  const char* listCommand() const { return listOnly() ? "LIST" : "MLSD"; }

  void WritePasswordFile(const std::string& password, mode_t mode) {
    WriteProgFile("ftp.pw", password + "\n");
    ::chmod(ProgFile("ftp.pw").c_str(), mode);
  }

  // menu.ini for the test server (the given lines first, so they win);
  // fresh options with "fileSystem=ftp".
  void Configure(const std::vector<std::string>& more) {
    std::vector<std::string> lines = more;
    lines.insert(lines.end(), {"Host=127.0.0.1", "Port=" + std::to_string(server_->port()), "PasswordFile=ftp.pw"});
    WriteSettings(lines);
    String ftp = u"ftp";
    // Passing "ftp" selects the FTP file system for the fresh options.
    UseOptions(ProgDir(), &ftp);
  }

  String Resolve(const String& relative) { return cDataLoader::getDataLoader()->resolveFileName(ProgDir() + relative); }
  std::string Read(const String& relative) { return ReadFileBytes(UnicodeToUtf8(Resolve(relative))); }

  bool CacheIsEmpty() {
    // An absent cache folder counts as empty too.
    return !std::filesystem::exists(ProgFile("SETUPCACHE")) || std::filesystem::is_empty(ProgFile("SETUPCACHE"));
  }

  std::unique_ptr<FtpServer> server_;
};

// The walk against both kinds of server: with MLSD and with LIST only.
class FtpSourceTest : public FtpSourceBase, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter true means a server that only offers LIST.
  FtpServerKind kind() const override { return GetParam() ? FtpServerKind::kListOnly : FtpServerKind::kMlsd; }
};

// The login (pyftpdlib waits 3 s after a refused one, so once is enough).
class FtpLoginTest : public FtpSourceBase {
 protected:
  FtpServerKind kind() const override { return FtpServerKind::kMlsd; }
};

// A server whose listings cannot be read.
class FtpGarbledListingTest : public FtpSourceBase {
 protected:
  FtpServerKind kind() const override { return FtpServerKind::kGarbledList; }
};

TEST_P(FtpSourceTest, WalksEachFolderOnceAndRetrievesTheListedName) {
  EXPECT_EQ(Read(u"/Setup/Data/X.ZIP"), "zip bytes");
  EXPECT_EQ(server_->Commands("USER"), 1);
  // The request is spelled "X.ZIP", but the file is retrieved as the server listed it, "x.Zip".
  EXPECT_EQ(server_->Commands(listCommand()), 3);  // the remote folder, SETUP, SETUP/data
  EXPECT_EQ(server_->Commands(listOnly() ? "MLSD" : "LIST"), 0);
  EXPECT_EQ(server_->Commands("RETR", "x.Zip"), 1);

  // A second file there lists nothing more.
  EXPECT_EQ(Read(u"/SETUP/DATA/y.TXT"), "why");
  // The first file again transfers nothing.
  EXPECT_EQ(Read(u"/setup/data/x.zip"), "zip bytes");
  EXPECT_EQ(Read(u"/MENUDATA/QELFOLIO.TXT"), "the menu");
  EXPECT_EQ(server_->Commands("USER"), 1);
  // Across four reads there is one login. The listings grow from 3 to 4 only for MenuData, and
  // each file is retrieved once.
  EXPECT_EQ(server_->Commands(listCommand()), 4);  // and MenuData
  EXPECT_EQ(server_->Commands("RETR", "x.Zip"), 1);
  EXPECT_EQ(server_->Commands("RETR", "Y.txt"), 1);
  EXPECT_EQ(server_->Commands("RETR", "QelFolio.txt"), 1);
}

TEST_P(FtpSourceTest, ListedSizeAndNameGoToTheProgress) {
  RecordingSink sink;
  ScopedSink scoped(&sink);
  Read(u"/Setup/Data/X.ZIP");
  // The three listings, then the file with its listed size.
  std::vector<String> started;
  for (const auto& e : sink.events) {
    // 's' events are starts, 'd' events are dones.
    if (e.kind == 's') started.push_back(e.name);
  }
  EXPECT_EQ(started, (std::vector<String>{u"/2022/kv", u"Setup", u"Setup\\Data", u"\\Setup\\Data\\X.ZIP"}));
  // The three listings and the file each end with one done.
  EXPECT_EQ(sink.count('d'), 4);
  EXPECT_EQ(sink.events.back().kind, 'd');
  for (const auto& e : sink.events) {
    if (e.kind == 's' && e.name == u"\\Setup\\Data\\X.ZIP") {
      // 9 bytes is the length of "zip bytes", taken from the listing before the transfer.
      EXPECT_EQ(e.value, 9);  // the listed size
    }
  }
  EXPECT_EQ(sink.lastProgress(), 9);
}

TEST_P(FtpSourceTest, AFileOverItsSizeLimitStopsAndLeavesNothing) {
  // A description of 3 MB against a limit of 1 MB for lists; as a package
  // (default limit) it is fetched.
  Configure({"MaxListSize=1"});
  const std::string big = dir_.file("ftproot/2022/kv/MenuData/Big.txt");
  WriteFileBytes(big, "");
  std::filesystem::resize_file(big, 3 << 20);
  TMemoryStream stream;
  try {
    cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/BIG.TXT", stream);
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    // MaxListSize=1 gives 1 MB = 1048576 bytes for kind 0, and the 3 MB file is refused.
    EXPECT_NE(e.Message().find(u"larger than the limit of 1048576 bytes"), String::npos) << e.what();
  }
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(CacheIsEmpty());
  // Kind 4 falls under the package limit instead, which this configuration leaves at its default,
  // so the same file loads.
  cDataLoader::getDataLoader()->loadFile(4, ProgDir() + u"/MENUDATA/BIG.TXT", stream);
  EXPECT_EQ(stream.Size(), 3 << 20);
}

TEST_P(FtpSourceTest, MissingFilesAndFoldersAreErrorsNamingThem) {
  try {
    Resolve(u"/Setup/Data/NOPE.ZIP");
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    // Errors name the missing file or folder in backslash form.
    EXPECT_NE(e.Message().find(u"\\Setup\\Data\\NOPE.ZIP"), String::npos) << e.what();
  }
  try {
    Resolve(u"/Setup/Nowhere/X.ZIP");
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    EXPECT_NE(e.Message().find(u"Setup\\Nowhere"), String::npos) << e.what();
  }
  // A folder is no file; ".." is refused; nothing outside the remote folder.
  EXPECT_THROW(Resolve(u"/Setup/Data"), EDataLoaderError);
  EXPECT_THROW(Resolve(u"/../outside.txt"), EDataLoaderError);
  // None of these refusals got as far as a transfer or left a cache file.
  EXPECT_EQ(server_->Commands("RETR"), 0);
  EXPECT_TRUE(CacheIsEmpty());
}

TEST_F(FtpLoginTest, ABadPasswordIsShownWithoutThePasswordAndRetriedNextTime) {
  WritePasswordFile("wrong-Password_1", 0600);
  Configure({});
  ScopedMessageBoxRecorder boxes;
  EXPECT_THROW(Resolve(u"/Setup/Data/X.ZIP"), EDataLoaderError);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The 0xF0 mask keeps only the icon bits of the message box flags.
  EXPECT_EQ(boxes.boxes[0].caption, u"cDataLoaderForFTP.needConnection");
  EXPECT_EQ(boxes.boxes[0].flags & 0xF0, platform::kMbIconError);
  EXPECT_EQ(boxes.boxes[0].text.rfind(u"EDataLoaderError: ", 0), 0u) << UnicodeToUtf8(boxes.boxes[0].text);
  EXPECT_EQ(boxes.boxes[0].text.find(u"wrong-Password_1"), String::npos);
  EXPECT_TRUE(CacheIsEmpty());

  WritePasswordFile(kPassword, 0600);
  Configure({});
  EXPECT_EQ(Read(u"/Setup/Data/X.ZIP"), "zip bytes");
  // The failed login was not remembered: the next request logs in again, and no further box
  // appears.
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(FtpLoginTest, APasswordFileOthersCanReadIsNotUsed) {
  WritePasswordFile(kPassword, 0644);
  Configure({});
  ScopedMessageBoxRecorder boxes;
  EXPECT_THROW(Resolve(u"/Setup/Data/X.ZIP"), EDataLoaderError);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(u"mode 600"), String::npos) << UnicodeToUtf8(boxes.boxes[0].text);
  EXPECT_EQ(boxes.boxes[0].text.find(Utf8ToUnicode(kPassword)), String::npos);
  // The refusal comes before any connection, so no USER reaches the server.
  EXPECT_EQ(server_->Commands("USER"), 0);
}

TEST_F(FtpGarbledListingTest, AnUnreadableListingIsShownWithItsDetails) {
  ScopedMessageBoxRecorder boxes;
  EXPECT_THROW(Resolve(u"/Setup/Data/X.ZIP"), EFTPListParseError);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"cDataLoaderForFTP.needConnection");
  const std::string text = UnicodeToUtf8(boxes.boxes[0].text);
  EXPECT_EQ(text.rfind("EFTPListParseError: ", 0), 0u) << text;
  EXPECT_NE(text.find("this is no listing line"), std::string::npos) << text;
  EXPECT_NE(text.find(" SETUP\n"), std::string::npos) << "the listing is missing: " << text;
  // The text carries the unreadable line, the raw listing, and the state of the connection's
  // listing mode.
  EXPECT_NE(text.find("\r\ndetails=TRUE\r\nusedMLS=FALSE"), std::string::npos) << text;
  // Tried again (and shown again) by the next request.
  EXPECT_THROW(Resolve(u"/Setup/Data/X.ZIP"), EFTPListParseError);
  EXPECT_EQ(boxes.boxes.size(), 2u);
  // The failure is not cached. The second request lists again and shows a second box.
  EXPECT_EQ(server_->Commands("LIST"), 2);
}

INSTANTIATE_TEST_SUITE_P(Listings, FtpSourceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The instance names: false means an MLSD server, true means a
                           // LIST-only server.
                           return info.param ? std::string("UnixList") : std::string("Mlsd");
                         });

}  // namespace
}  // namespace qeltest

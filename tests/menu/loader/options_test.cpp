// The loader options: the configured source, the remote folder, the settings
// of "menu.ini" and the positional parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/text/codec.h"
#include "platform/path.h"
#include "support/loader_fixture.h"

namespace qeltest {
namespace {

class OptionsTest : public LoaderTest {};

// Only the exact lowercase "local" and "ftp" pick a kind other than HTTPS in these cases. "sftp",
// "FTP", "Local" and a missing parameter all end at HTTPS, as "https" does.
TEST_F(OptionsTest, FileSystemParameterChoosesTheSourceKindAndItsRemoteFolder) {
  struct Case {
    const char16_t* value;  // null: no parameter
    TDataLoaderTypes type;
    const char16_t* remoteDir;
  };
  // The direct and FTP kinds share the rooted folder "/2022/kv", while HTTPS gets the relative
  // "setups/2022/kv", so the remote folder follows the chosen kind, not the parameter's text.
  const Case cases[] = {
      {u"local", dltFileDirekt, u"/2022/kv"}, {u"ftp", dltFTP, u"/2022/kv"},
      {u"https", dltHTTPS, u"setups/2022/kv"}, {u"sftp", dltHTTPS, u"setups/2022/kv"},
      {u"FTP", dltHTTPS, u"setups/2022/kv"},   {u"Local", dltHTTPS, u"setups/2022/kv"},
      {nullptr, dltHTTPS, u"setups/2022/kv"},
  };
  for (const Case& c : cases) {
    // UseOptions takes a pointer, so the value needs a named local that outlives the call. For a
    // case without a parameter this empty value is never handed over, because the pointer passed
    // is null.
    String value = c.value != nullptr ? c.value : u"";
    // A null pointer, not an empty string, is what means "no parameter" here.
    cDataLoaderOptions& options = UseOptions(ProgDir(), c.value != nullptr ? &value : nullptr);
    // The streamed text names the failing case in the gtest message, converted to UTF-8 because
    // gtest prints narrow strings.
    EXPECT_EQ(options.FLoaderType, c.type) << (c.value ? UnicodeToUtf8(c.value) : "(none)");
    EXPECT_EQ(options.FRemoteDir, c.remoteDir);
  }
}

// menu.ini's [DataLoader] FileSystem chooses the source when the command
// line names none; a "fileSystem" parameter still wins over it.
TEST_F(OptionsTest, FileSystemSettingOfMenuIniChoosesTheSourceWithoutAParameter) {
  struct Case {
    const char* setting;
    const char16_t* parameter;  // null: none
    TDataLoaderTypes type;
  };
  // The setting alone decides when no parameter is given, with the same case rules ("Local" still
  // ends at HTTPS). A recognized parameter overrides the setting in either direction.
  const Case cases[] = {
      {"FileSystem=local", nullptr, dltFileDirekt}, {"FileSystem=ftp", nullptr, dltFTP},
      {"FileSystem=Local", nullptr, dltHTTPS},      {"FileSystem=local", u"https", dltHTTPS},
      {"FileSystem=local", u"ftp", dltFTP},         {"FileSystem=ftp", u"local", dltFileDirekt},
  };
  for (const Case& c : cases) {
    // menu.ini is written before UseOptions, which reads it.
    WriteSettings({c.setting});
    String value = c.parameter != nullptr ? c.parameter : u"";
    cDataLoaderOptions& options = UseOptions(ProgDir(), c.parameter != nullptr ? &value : nullptr);
    EXPECT_EQ(options.FLoaderType, c.type) << c.setting << " " << (c.parameter ? UnicodeToUtf8(c.parameter) : "-");
  }
}

// Without menu.ini or a parameter, the program folder is both program and map root, the cache is
// its SETUPCACHE subfolder, and FTP uses port 21 in passive mode.
TEST_F(OptionsTest, DefaultsWithoutSettings) {
  cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  EXPECT_EQ(options.FProgDir, ProgDir());
  EXPECT_EQ(options.FMapRoot, ProgDir());
  EXPECT_EQ(options.FCacheDir, ProgDir() + u"/SETUPCACHE");
  EXPECT_TRUE(options.FEraseCache);
  EXPECT_TRUE(options.FUseVisibleMenu);
  EXPECT_EQ(options.FHost, cDataLoaderOptions::kDefaultHost);
  EXPECT_EQ(options.FUser, u"qelsetups");
  EXPECT_EQ(options.FPassword, u"Kq7_Rw2+Tb9@Lm4xNc8_Ph");
  EXPECT_EQ(options.FPort, 21);
  EXPECT_TRUE(options.FPassive);
  EXPECT_TRUE(options.FCAFile.empty());
  EXPECT_TRUE(options.FProxy.empty());
  // transferSettings derives the transfer settings from the options: by default a 30000 ms connect
  // timeout, stall limits of 60 seconds and 1 byte per second, and no proxy.
  platform::TransferSettings settings = options.transferSettings();
  EXPECT_EQ(settings.connect_timeout_ms, 30000u);
  EXPECT_EQ(settings.stall_seconds, 60u);
  EXPECT_EQ(settings.stall_bytes_per_second, 1u);
  EXPECT_EQ(settings.proxy, "");
}

TEST_F(OptionsTest, SettingsOfMenuIni) {
  // The file ends with a newline, yet the password expected below is "s3cret", so the newline is
  // stripped.
  WriteProgFile("ftp.pw", "s3cret\n");
  // Mode 0600 leaves the file readable by its owner only; the next test shows a file readable by
  // others is refused.
  chmod(ProgFile("ftp.pw").c_str(), 0600);
  // PasswordFile is a bare name here and is found in the program folder; the next test gives a
  // full path instead.
  WriteSettings({"Host=localhost:8443", "User=tester", "PasswordFile=ftp.pw", "Port=2121", "Passive=0",
                 "RemoteDirHTTPS=dl/x", "RemoteDirFTP=/pub/x", "CAFile=/etc/test-ca.pem",
                 "Proxy=http://127.0.0.1:3128", "ConnectTimeout=5", "StallTimeout=7", "StallBytesPerSecond=100"});
  // The ftp parameter makes RemoteDirFTP the remote folder; RemoteDirHTTPS is checked afterwards
  // by switching the kind.
  String ftp = u"ftp";
  cDataLoaderOptions& options = UseOptions(ProgDir(), &ftp);
  EXPECT_EQ(options.FHost, u"localhost:8443");
  EXPECT_EQ(options.FUser, u"tester");
  EXPECT_EQ(options.FPassword, u"s3cret");
  EXPECT_TRUE(options.FPasswordError.empty());
  EXPECT_EQ(options.FPort, 2121);
  EXPECT_FALSE(options.FPassive);
  EXPECT_EQ(options.FRemoteDir, u"/pub/x");
  platform::TransferSettings settings = options.transferSettings();
  EXPECT_EQ(settings.ca_file, "/etc/test-ca.pem");
  EXPECT_EQ(settings.proxy, "http://127.0.0.1:3128");
  // ConnectTimeout is read in seconds and turned into milliseconds (5 gives 5000), while the stall
  // values keep their units.
  EXPECT_EQ(settings.connect_timeout_ms, 5000u);
  EXPECT_EQ(settings.stall_seconds, 7u);
  EXPECT_EQ(settings.stall_bytes_per_second, 100u);
  EXPECT_EQ(settings.user, "tester");
  EXPECT_EQ(settings.password, "s3cret");
  EXPECT_FALSE(settings.ftp_passive);

  // setRemoteDir recomputes FRemoteDir from FLoaderType, here moving it from RemoteDirFTP to
  // RemoteDirHTTPS.
  options.FLoaderType = dltHTTPS;
  options.setRemoteDir();
  EXPECT_EQ(options.FRemoteDir, u"dl/x");
}

TEST_F(OptionsTest, PasswordFileReadableByOthersIsRefusedWithoutShowingItsContent) {
  WriteProgFile("ftp.pw", "s3cret\n");
  // Mode 0644 lets others read the file, which must leave the password empty and give an error
  // naming the required mode.
  chmod(ProgFile("ftp.pw").c_str(), 0644);
  WriteSettings({"PasswordFile=" + ProgFile("ftp.pw")});
  cDataLoaderOptions& options = UseOptions(ProgDir());
  EXPECT_TRUE(options.FPassword.empty());
  EXPECT_NE(options.FPasswordError.find(u"mode 600"), String::npos) << UnicodeToUtf8(options.FPasswordError);
  // The error must not quote the file's content.
  EXPECT_EQ(options.FPasswordError.find(u"s3cret"), String::npos);

  // A password file that does not exist also leaves the password empty and sets an error.
  WriteSettings({"PasswordFile=missing.pw"});
  cDataLoaderOptions& missing = UseOptions(ProgDir());
  EXPECT_TRUE(missing.FPassword.empty());
  EXPECT_FALSE(missing.FPasswordError.empty());
}

TEST_F(OptionsTest, PositionalParameters) {
  WriteProgFile("src/readme.txt", "x");
  WriteProgFile("menus/M.TXT", "x");
  const String src = Utf8ToUnicode(ProgFile("src"));
  const String menu = Utf8ToUnicode(ProgFile("menus/M.TXT"));
  // The fallbacks are the program folder with a trailing slash as the source and
  // MENUDATA/QELFOLIO.TXT under it as the menu file.
  const String progSlash = ProgDir() + u"/";
  const String defaultMenu = ProgDir() + u"/MENUDATA/QELFOLIO.TXT";
  struct Case {
    const char* name;
    std::vector<String> args;
    String sourceDir, menuFile;
  };
  // args[0] is the program name. The next two values are the source folder and the menu file, each
  // kept only if it exists as a folder or a file respectively. A leading "/oldload" is skipped,
  // and "name=value" arguments are not positional.
  const Case cases[] = {
      {"both given", {u"menu", src, menu}, src, menu},
      {"/oldload shifts them", {u"menu", u"/oldload", src, menu}, src, menu},
      {"/oldload alone", {u"menu", u"/oldload"}, progSlash, defaultMenu},
      {"none", {u"menu"}, progSlash, defaultMenu},
      {"a file is no source folder", {u"menu", menu, menu}, progSlash, menu},
      {"missing menu file falls back", {u"menu", src, menu + u"X"}, src, defaultMenu},
      {"a folder is no menu file", {u"menu", src, src}, src, defaultMenu},
      {"named parameters are no positional ones", {u"menu", u"fileSystem=local"}, progSlash, defaultMenu},
  };
  for (const Case& c : cases) {
    cDataLoaderOptions& options = UseOptions(ProgDir());
    // Before initStartParams the getters answer Windows-style defaults; UseOptions brings them
    // back for each case.
    EXPECT_EQ(options.getSourceDir(), u"G:\\");
    EXPECT_EQ(options.getMenuFile(), u"MENUDATA\\QELFOLIO.TXT");
    options.initStartParams(c.args);
    EXPECT_EQ(options.getSourceDir(), c.sourceDir) << c.name;
    EXPECT_EQ(options.getMenuFile(), c.menuFile) << c.name;
  }
}

// Only the first call of initStartParams counts: the second names an existing source folder, yet
// the source stays the fallback set by the first.
TEST_F(OptionsTest, PositionalParametersAreReadOncePerRun) {
  WriteProgFile("src/readme.txt", "x");
  cDataLoaderOptions& options = cDataLoaderOptions::getInstance();
  options.initStartParams({u"menu"});
  options.initStartParams({u"menu", Utf8ToUnicode(ProgFile("src"))});
  EXPECT_EQ(options.getSourceDir(), ProgDir() + u"/");
}

// With drive C mapped to the prog folder, a backslash program folder keeps backslashes in the
// cache, source and menu paths.
TEST_F(OptionsTest, WindowsProgramFolderKeepsItsBackslashes) {
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.file("prog")));
  cDataLoaderOptions& options = UseOptions(u"C:\\MENU");
  EXPECT_EQ(options.FCacheDir, u"C:\\MENU\\SETUPCACHE");
  options.initStartParams({u"menu"});
  EXPECT_EQ(options.getSourceDir(), u"C:\\MENU\\");
  EXPECT_EQ(options.getMenuFile(), u"C:\\MENU\\MENUDATA\\QELFOLIO.TXT");
}

}  // namespace
}  // namespace qeltest

// The options of the data loaders, one set per process: where the program
// folder is, which source is configured, the server and its account, the
// cache folder, and the two positional values of the menu's command line.
//
// The server settings come from the section [DataLoader] of "menu.ini" in the
// program folder (docs/ADMIN.md lists the keys); a missing key keeps the default
// below. The FTP password is never written in that file: the key
// "PasswordFile" names a file that holds it, which must belong to the user and
// be readable by nobody else (mode 600). The password is never logged or
// shown.
//
//   Key                  Default             Field
//   FileSystem           (none: HTTPS)       FLoaderType when the command line
//                                            has no "fileSystem" (same values)
//   Host                 kDefaultHost        FHost (may carry ":port")
//   User                 "qelsetups"         FUser
//   PasswordFile         (none: built in)    FPassword
//   Port                 21                  FPort (FTP)
//   Passive              1                   FPassive (FTP)
//   RemoteDirHTTPS       "setups/2022/kv"    FRemoteDir for HTTPS
//   RemoteDirFTP         "/2022/kv"          FRemoteDir for FTP
//   CAFile               (none: system)      FCAFile
//   Proxy                (none)              FProxy
//   ConnectTimeout       30 (seconds)        FConnectTimeoutMs
//   StallTimeout         60 (seconds)        FStallSeconds
//   StallBytesPerSecond  1                   FStallBytesPerSecond
//   MaxListSize          16 (MB)             FMaxListBytes
//   MaxPackageSize       4096 (MB)           FMaxPackageBytes
//
// Size limits (fetchLimit): the menu description, the check list, the setup
// file lists and the button images may be at most MaxListSize MB; update
// packages, setups and every other file the loader gives out at most
// MaxPackageSize MB. A value below 1 keeps the default.
//
// The cache folder (FCacheDir) is "SETUPCACHE" of the program folder, or of
// the user's cache folder when the user may not write the program folder
// (workFolder).
//
// Creating the options raises nothing: a password file that cannot be used
// is remembered (FPasswordError) and reported by the FTP source when it
// connects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "platform/net/url_transfer.h"

enum TDataLoaderTypes : uint8_t {
  dltFileDirekt = 0,
  dltFileCached = 1,
  dltFTP = 2,
  dltSFTP = 3,  // no loader exists for it
  dltHTTPS = 4,
};

class cDataLoaderOptions {
 public:
  static constexpr const char16_t* kDefaultHost = u"download.qelmont.de";
  static constexpr const char16_t* kSettingsFile = u"menu.ini";
  static constexpr const char16_t* kSettingsSection = u"DataLoader";

  // The process's options, created on first use from the running program's
  // folder, its "fileSystem" parameter and its "menu.ini".
  static cDataLoaderOptions& getInstance();
  // Replaces the process's options (tests, start-up); null: the next
  // getInstance creates them from the process again.
  static void setInstance(std::unique_ptr<cDataLoaderOptions> options);

  // The options of a program in progDir (without a trailing separator), with
  // the value of its "fileSystem" parameter (null when it has none).
  cDataLoaderOptions(const String& progDir, const String* fileSystem);

  // Reads the positional parameters once per run (later calls do nothing):
  // from the process's arguments, or from the given ones ([0] is the
  // program). "/oldload" as the first parameter shifts the two by one; a
  // source folder that is no existing folder, or a menu file that is no
  // existing file, falls back to the program folder's.
  void initStartParams();
  void initStartParams(const std::vector<String>& arguments);
  // Before initStartParams: "G:\" and "MENUDATA\QELFOLIO.TXT".
  const String& getSourceDir() const { return FSourceDir; }
  const String& getMenuFile() const { return FMenuFile; }

  // Whether this user may write the program folder (a folder that does not
  // exist counts as writable: the failure shows where it is used).
  static bool programFolderWritable(const String& progDir);
  // The folder `name` of the program folder when this user may write it,
  // else of the user's cache folder ($XDG_CACHE_HOME/qelmont/<name>, else
  // ~/.cache/qelmont/<name>): the run's fetched files ("SETUPCACHE"). A
  // cache folder that is refused (platform::CheckRootFolder) keeps the
  // program folder's. (The update package stays in "TMPUpdate" of the
  // program folder: a user who may not write that folder gets no update.)
  static String workFolder(const String& progDir, const String& name);

  // FRemoteDir for FLoaderType: the FTP folder for dltFTP, the HTTPS folder
  // for dltHTTPS, unchanged otherwise.
  void setRemoteDir();

  // Which source the files come from and where that is set, in German, for
  // a message about a load that failed: "Quelle: HTTPS-Server <host>,
  // Ordner <folder> (eingestellt in <prog>/menu.ini, ...)".
  String sourceText() const;

  // The transfer client's settings (CA file, proxy, time-outs, FTP account;
  // no size limit).
  platform::TransferSettings transferSettings() const;
  // The largest file accepted for a load mode of cDataLoader::loadFile (0 to
  // 3: FMaxListBytes; 4, and files not loaded by a mode: FMaxPackageBytes).
  int64_t fetchLimit(int32_t mode) const;
  static constexpr int32_t kNoMode = -1;

  // In the order of the original record.
  String FProgDir;
  String FMapRoot;
  String FCacheDir;
  TDataLoaderTypes FLoaderType = dltHTTPS;
  bool FEraseCache = true;
  bool FUseVisibleMenu = true;
  String FHost;
  String FUser;
  String FPassword;
  int32_t FPort = 21;
  String FRemoteDir = u"/2022/kv";
  bool FPassive = true;

  // Settings of this platform.
  String FRemoteDirHTTPS;
  String FRemoteDirFTP;
  String FCAFile;
  String FProxy;
  uint32_t FConnectTimeoutMs = 30000;
  uint32_t FStallSeconds = 60;
  uint32_t FStallBytesPerSecond = 1;
  int64_t FMaxListBytes = int64_t{16} << 20;
  int64_t FMaxPackageBytes = int64_t{4096} << 20;
  // Why the password file could not be used ("" when it could, or none is set).
  String FPasswordError;
  // [DataLoader] FileSystem of menu.ini ("" when not set).
  String FFileSystemSetting;

 private:
  void readSettings();

  String FSourceDir = u"G:\\";
  String FMenuFile = u"MENUDATA\\QELFOLIO.TXT";
  bool FStartParamsRead = false;
};

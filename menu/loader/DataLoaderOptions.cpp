/*
 * Holds the loader options, one set per process. getInstance creates them on first use from the
 * program folder, the command line's fileSystem value and menu.ini, and setInstance can replace
 * them. The constructor trims the program folder, picks the cache folder, reads the settings, then
 * chooses the source type and, from it, the remote folder. setRemoteDir must therefore run again
 * after FLoaderType changes. initStartParams reads the positional arguments at most once per
 * instance; sourceText, fetchLimit and transferSettings only read fields.
 */
#include "menu/loader/DataLoaderOptions.h"

#include <errno.h>
#include <unistd.h>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/config/QELInFGl.h"
#include "core/config/TCustomIniFile.h"
#include "core/text/codec.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/net/smtp.h"

namespace {

std::unique_ptr<cDataLoaderOptions>& Instance() {
  // The options live until the process ends or setInstance replaces them.
  static std::unique_ptr<cDataLoaderOptions> instance;
  return instance;
}

// The built-in FTP password of the download server's account, used when
// "menu.ini" names no password file.
constexpr const char16_t* kDefaultPassword = u"Kq7_Rw2+Tb9@Lm4xNc8_Ph";

// Negative INI values become 0 before they are scaled, so "ConnectTimeout=-5" yields 0 ms rather
// than a wrapped unsigned value.
uint32_t NonNegative(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// A size in MB as bytes; below 1 the default.
int64_t MegaBytes(int32_t value, int64_t defaultBytes) { return value < 1 ? defaultBytes : int64_t{value} << 20; }

// The folder with a trailing separator of its own kind ("/" for a native
// path, else "\").
String WithTrailingSeparator(const String& folder) {
  // Examples: "/opt/qel" gives "/opt/qel/"; "G:" gives "G:\"; the mixed "a/b\c" counts as not
  // native and gets "\". A folder already ending in either separator is returned as it is.
  const bool native = folder.find(u'/') != String::npos && folder.find(u'\\') == String::npos;
  if (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) return folder;
  return folder + (native ? u"/" : u"\\");
}

}  // namespace

cDataLoaderOptions& cDataLoaderOptions::getInstance() {
  std::unique_ptr<cDataLoaderOptions>& instance = Instance();
  if (instance == nullptr) {
    cQELCmdLineParaList& params = cQELCommandLineV2::getInstance().Params();
    int32_t index = params.indexOf(u"fileSystem", true);
    String value;
    const String* fileSystem = nullptr;
    // A "fileSystem" given without a value counts as absent, so menu.ini's setting decides.
    if (index >= 0 && params.getItems(index)->FHasValue) {
      value = params.getItems(index)->FValue;
      fileSystem = &value;
    }
    instance = std::make_unique<cDataLoaderOptions>(GetProgramFolder(), fileSystem);
  }
  return *instance;
}

void cDataLoaderOptions::setInstance(std::unique_ptr<cDataLoaderOptions> options) {
  Instance() = std::move(options);
}

cDataLoaderOptions::cDataLoaderOptions(const String& progDir, const String* fileSystem) {
  FProgDir = progDir;
  while (FProgDir.size() > 1 && (FProgDir.back() == u'\\' || FProgDir.back() == u'/')) FProgDir.pop_back();
  FMapRoot = FProgDir;
  FCacheDir = workFolder(FProgDir, u"SETUPCACHE");
  readSettings();
  // The command line's "fileSystem" decides; without one, the installation's
  // setting in menu.ini (an installation with its menu description on the
  // disk reads it in place).
  const String chosen = fileSystem != nullptr ? *fileSystem : FFileSystemSetting;
  // The match is case-sensitive, and any other value, empty included, selects HTTPS. "local" maps
  // to dltFileDirekt, never to dltFileCached.
  FLoaderType = dltHTTPS;
  if (chosen == u"local") FLoaderType = dltFileDirekt;
  else if (chosen == u"ftp") FLoaderType = dltFTP;
  // Must follow the type choice, since setRemoteDir reads FLoaderType.
  setRemoteDir();
}

bool cDataLoaderOptions::programFolderWritable(const String& progDir) {
  std::string native;
  if (!platform::ResolvePath(UnicodeToUtf8(progDir), &native)) return true;
  // Only a denial (EACCES, EROFS, EPERM) counts as not writable. Other errors, such as a missing
  // folder, and a path that cannot be resolved count as writable.
  return ::access(native.c_str(), W_OK) == 0 || (errno != EACCES && errno != EROFS && errno != EPERM);
}

String cDataLoaderOptions::workFolder(const String& progDir, const String& name) {
  if (programFolderWritable(progDir)) return JoinConfigPath(progDir, name);
  const std::string cache = platform::UserCacheRoot();
  // When the cache root is refused, the program folder is used even though it may not be writable.
  if (!platform::CheckRootFolder(cache)) return JoinConfigPath(progDir, name);
  return Utf8ToUnicode(cache) + u"/" + name;
}

void cDataLoaderOptions::readSettings() {
  TIniFile ini(JoinConfigPath(FProgDir, kSettingsFile));
  const String section = kSettingsSection;
  FFileSystemSetting = ini.ReadString(section, u"FileSystem", u"");
  FHost = ini.ReadString(section, u"Host", kDefaultHost);
  FUser = ini.ReadString(section, u"User", u"qelsetups");
  FPort = ini.ReadInteger(section, u"Port", 21);
  FPassive = ini.ReadBool(section, u"Passive", true);
  FRemoteDirHTTPS = ini.ReadString(section, u"RemoteDirHTTPS", u"setups/2022/kv");
  FRemoteDirFTP = ini.ReadString(section, u"RemoteDirFTP", u"/2022/kv");
  FCAFile = ini.ReadString(section, u"CAFile", u"");
  FProxy = ini.ReadString(section, u"Proxy", u"");
  // Seconds become milliseconds: the default 30 gives 30000.
  FConnectTimeoutMs = NonNegative(ini.ReadInteger(section, u"ConnectTimeout", 30)) * 1000;
  FStallSeconds = NonNegative(ini.ReadInteger(section, u"StallTimeout", 60));
  FStallBytesPerSecond = NonNegative(ini.ReadInteger(section, u"StallBytesPerSecond", 1));
  // A missing key reads 0 and keeps the field's current value; "MaxListSize=20" gives 20 << 20 =
  // 20971520 bytes.
  FMaxListBytes = MegaBytes(ini.ReadInteger(section, u"MaxListSize", 0), FMaxListBytes);
  FMaxPackageBytes = MegaBytes(ini.ReadInteger(section, u"MaxPackageSize", 0), FMaxPackageBytes);

  // Both fields are reset first, so a second read reflects only the current PasswordFile setting.
  FPassword = kDefaultPassword;
  FPasswordError.clear();
  String passwordFile = ini.ReadString(section, u"PasswordFile", u"");
  if (!passwordFile.empty()) {
    // A path starting with a separator or of the form "C:..." is taken as it is; "pw.txt" is
    // joined to the program folder.
    const bool absolute = passwordFile[0] == u'/' || passwordFile[0] == u'\\' ||
                          (passwordFile.size() > 1 && passwordFile[1] == u':');
    if (!absolute) passwordFile = JoinConfigPath(FProgDir, passwordFile);
    std::string secret, error;
    if (platform::ReadOwnerOnlySecretFile(UnicodeToUtf8(passwordFile), &secret, &error)) {
      FPassword = Utf8ToUnicode(secret);
    } else {
      // On failure the password is left empty rather than at the built-in value, and the reason is
      // kept for connect to raise.
      FPassword.clear();
      FPasswordError = Utf8ToUnicode(error);
    }
  }
}

void cDataLoaderOptions::setRemoteDir() {
  // Other types leave FRemoteDir as it was.
  if (FLoaderType == dltFTP) FRemoteDir = FRemoteDirFTP;
  else if (FLoaderType == dltHTTPS) FRemoteDir = FRemoteDirHTTPS;
}

void cDataLoaderOptions::initStartParams() { initStartParams(ProcessArguments()); }

void cDataLoaderOptions::initStartParams(const std::vector<String>& arguments) {
  // Once per instance: options installed with setInstance read the arguments again.
  if (FStartParamsRead) return;
  FStartParamsRead = true;
  auto parameter = [&](size_t index) { return index < arguments.size() ? arguments[index] : String(); };
  // Example: [prog, "/oldload", "D:\src", "m.txt"] reads indexes 2 and 3; without "/oldload",
  // indexes 1 and 2 are read. A missing index yields "" and so falls back.
  const size_t first = parameter(1) == u"/oldload" ? 2 : 1;
  const String sourceDir = parameter(first);
  const String menuFile = parameter(first + 1);
  // The fallback gets a trailing separator; "/opt/qel" becomes "/opt/qel/".
  FSourceDir = !sourceDir.empty() && ConfigDirectoryExists(sourceDir) ? sourceDir : WithTrailingSeparator(FProgDir);
  FMenuFile = !menuFile.empty() && ConfigFileExists(menuFile)
                  ? menuFile
                  : JoinConfigPath(JoinConfigPath(FProgDir, u"MENUDATA"), u"QELFOLIO.TXT");
}

String cDataLoaderOptions::sourceText() const {
  const String settings = JoinConfigPath(FProgDir, kSettingsFile);
  const String choice = u"Die Quelle wählt der Parameter fileSystem des Menüs, ohne ihn " + settings +
                        u", Abschnitt [DataLoader], Schlüssel FileSystem (local: der Programmordner).";
  switch (FLoaderType) {
    case dltFileDirekt:
    case dltFileCached:
      return u"Quelle: der Programmordner " + FProgDir + u". " + choice;
    case dltFTP:
      return u"Quelle: FTP-Server " + FHost + u", Ordner " + FRemoteDir + u" (eingestellt in " + settings +
             u", Abschnitt [DataLoader], Schlüssel Host und RemoteDirFTP). " + choice;
    // dltSFTP and any other value land here and are described as HTTPS.
    default:
      return u"Quelle: HTTPS-Server " + FHost + u", Ordner " + FRemoteDir + u" (eingestellt in " + settings +
             u", Abschnitt [DataLoader], Schlüssel Host und RemoteDirHTTPS). " + choice;
  }
}

int64_t cDataLoaderOptions::fetchLimit(int32_t mode) const {
  // Modes 0 to 3 get the list limit; kNoMode (-1), 4 and any other value get the package limit.
  return mode >= 0 && mode <= 3 ? FMaxListBytes : FMaxPackageBytes;
}

// No size limit is set here; callers pass one from fetchLimit or FMaxListBytes.
platform::TransferSettings cDataLoaderOptions::transferSettings() const {
  platform::TransferSettings settings;
  settings.ca_file = UnicodeToUtf8(FCAFile);
  settings.proxy = UnicodeToUtf8(FProxy);
  settings.connect_timeout_ms = FConnectTimeoutMs;
  settings.stall_seconds = FStallSeconds;
  settings.stall_bytes_per_second = FStallBytesPerSecond;
  settings.user = UnicodeToUtf8(FUser);
  settings.password = UnicodeToUtf8(FPassword);
  settings.ftp_passive = FPassive;
  return settings;
}

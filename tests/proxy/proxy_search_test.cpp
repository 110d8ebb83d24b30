// Where the proxy finds its engine: the data folder of the main ini file in
// the proxy's order, "EXEPfad" with the workstation's "Karte" section, the
// path forms, and what it refuses to load. The search runs once per process,
// so each case is a test of its own (each test runs in its own process).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "include/vornix32.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/win/profile.h"
#include "tests/proxy/support/proxy_fixture.h"

namespace {

struct SearchCase {
  const char* name;
  // Lays out the configuration and engines; answers the engine folder (under
  // the temporary folder) that must serve the calls, "" for none.
  std::function<std::string(ProxyTest&, const std::string& temp)> setup;
};

// Test names carry the case's name; gtest prints the parameter with it.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class ProxySearch : public ProxyTest, public ::testing::WithParamInterface<SearchCase> {};

// Engines in the folders "engA" and "engB"; every case names which one (if
// any) the proxy must reach.
TEST_P(ProxySearch, LoadsTheEngineOfTheConfiguredFolder) {
  const std::string a = enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), dir_.path() + "/engA");
  const std::string b = enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), dir_.path() + "/engB");
  const std::string expected = GetParam().setup(*this, dir_.path());
  LoadProxy();
  const int32_t result = PROXY_EXPORT(IdxOpen)(7, "KUNDEN.DAT");
  EXPECT_EQ(result, expected.empty() ? -120 : TestEngineAnswer(3));
  EXPECT_EQ(enginetest::CallsReceived(a), expected == "engA" ? 1 : 0);
  EXPECT_EQ(enginetest::CallsReceived(b), expected == "engB" ? 1 : 0);
}

void Registry(const char* name, const std::string& value, bool localMachine = false) {
  ASSERT_TRUE(enginetest::SetConfigValue(name, value, localMachine));
}

const SearchCase kCases[] = {
    // ---- the data folder, in order ----
    {"RegistryDirOfTheCurrentUserComesFirst",
     [](ProxyTest&, const std::string& t) {
       Registry("Dir", t + "/d1");
       enginetest::WriteMainIni(t + "/d1", "[Login]\r\nEXEPfad=" + t + "/engA\r\n");
       platform::WriteProfileString("QELDir", "IniDirectory", (t + "/d2").c_str());
       enginetest::WriteMainIni(t + "/d2", "[Login]\r\nEXEPfad=" + t + "/engB\r\n");
       return std::string("engA");
     }},
    {"LocalMachineWhenTheCurrentUserHasNeitherValue",
     [](ProxyTest&, const std::string& t) {
       Registry("Dir", t + "/lm", true);
       enginetest::WriteMainIni(t + "/lm", "[Login]\r\nEXEPfad=" + t + "/engB\r\n");
       return std::string("engB");
     }},
    {"NotTheLocalMachineWhenTheCurrentUserHasAWorkstation",
     [](ProxyTest&, const std::string& t) {
       Registry("WorkStation", "3");
       Registry("Dir", t + "/lm", true);
       enginetest::WriteMainIni(t + "/lm", "[Login]\r\nEXEPfad=" + t + "/engB\r\n");
       platform::WriteProfileString("QELDir", "IniDirectory", (t + "/d2").c_str());
       enginetest::WriteMainIni(t + "/d2", "[Login]\r\nEXEPfad=" + t + "/engA\r\n");
       return std::string("engA");
     }},
    {"WinIniIniDirectory",
     [](ProxyTest&, const std::string& t) {
       platform::WriteProfileString("QELDir", "IniDirectory", (t + "/d2").c_str());
       enginetest::WriteMainIni(t + "/d2", "[Login]\r\nEXEPfad=" + t + "/engB\r\n");
       return std::string("engB");
     }},
    {"BlDatBesideTheProxysFolder",
     [](ProxyTest&, const std::string& t) {
       // The proxy lies in <temp>/prog, so its BLDAT is <temp>/BLDAT.
       enginetest::WriteMainIni(t + "/BLDAT", "[Login]\r\nEXEPfad=" + t + "/engA\r\n");
       return std::string("engA");
     }},
    {"NoMainIniFileLoadsNothing", [](ProxyTest&, const std::string&) { return std::string(); }},
    // ---- the workstation's section ----
    {"KarteOfTheRegistryWorkstation",
     [](ProxyTest& p, const std::string& t) {
       Registry("WorkStation", "7");
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nEXEPfad=" +
                             t + "/engB\r\n");
       return std::string("engB");
     }},
    {"KarteOfTheEnvironmentWorkstation",
     [](ProxyTest& p, const std::string& t) {
       const std::string seven = "7";
       platform::SetEnvironmentVariable("WORK_STATION_1", &seven);
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nEXEPfad=" +
                             t + "/engB\r\n");
       return std::string("engB");
     }},
    {"KarteIgnoredWithoutNetworkInstallation",
     [](ProxyTest& p, const std::string& t) {
       Registry("WorkStation", "7");
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n[Network]\r\nInstalled=0\r\n[Karte7]\r\nEXEPfad=" +
                             t + "/engB\r\n");
       return std::string("engA");
     }},
    {"KarteOfAnotherWorkstationIgnored",
     [](ProxyTest& p, const std::string& t) {
       Registry("WorkStation", "8");
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nEXEPfad=" +
                             t + "/engB\r\n");
       return std::string("engA");
     }},
    {"AnEmptyKarteEntryWins",
     [](ProxyTest& p, const std::string& t) {
       Registry("WorkStation", "7");
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n[Network]\r\nInstalled=1\r\n[Karte7]\r\nEXEPfad=\r\n");
       return std::string();  // the program's folder, which holds no engine
     }},
    // ---- path forms ----
    {"FolderWithTrailingSeparator",
     [](ProxyTest& p, const std::string& t) {
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engB/\r\n");
       return std::string("engB");
     }},
    {"WindowsPathThroughTheDriveTable",
     [](ProxyTest& p, const std::string& t) {
       // C:\DORNAKE\BRELLOCK is <temp>/c/DORNAKE/BRELLOCK, a link to engB.
       std::filesystem::create_directories(t + "/c/DORNAKE");
       std::filesystem::create_directory_symlink(t + "/engB", t + "/c/DORNAKE/BRELLOCK");
       EXPECT_TRUE(platform::SetDriveMapping("C", t + "/c"));
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=C:\\DORNAKE\\BRELLOCK\\\r\n");
       return std::string("engB");
     }},
    {"WindowsPathInOtherCase",
     [](ProxyTest& p, const std::string& t) {
       EXPECT_TRUE(platform::SetDriveMapping("C", t));
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=c:\\ENGA\r\n");
       return std::string("engA");
     }},
    // ---- refused ----
    {"RelativeFolderIsNotLoadedFromTheWorkingFolder",
     [](ProxyTest& p, const std::string& t) {
       std::filesystem::current_path(t);
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=engA\r\n");
       return std::string();
     }},
    {"UnmappedDriveLoadsNothing",
     [](ProxyTest& p, const std::string&) {
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=Q:\\ENGA\r\n");
       return std::string();
     }},
    {"GroupWritableEngineIsRefused",
     [](ProxyTest& p, const std::string& t) {
       std::filesystem::permissions(t + "/engA/" + enginetest::EngineFileName(), std::filesystem::perms::group_write,
                                    std::filesystem::perm_options::add);
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n");
       return std::string();
     }},
    {"WorldWritableEngineIsRefused",
     [](ProxyTest& p, const std::string& t) {
       std::filesystem::permissions(t + "/engA/" + enginetest::EngineFileName(), std::filesystem::perms::others_write,
                                    std::filesystem::perm_options::add);
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + t + "/engA\r\n");
       return std::string();
     }},
    {"FolderLongerThan255CharactersIsRefused",
     [](ProxyTest& p, const std::string& t) {
       // Engine B moves into a folder whose name is longer than 255
       // characters; were it loaded, IdxOpen would answer its result.
       std::string folder = t + "/long";
       while (folder.size() <= 256) folder += "/" + std::string(40, 'x');
       std::filesystem::create_directories(folder);
       std::filesystem::remove_all(folder);
       std::filesystem::rename(t + "/engB", folder);
       std::filesystem::create_directories(t + "/engB");
       enginetest::InstallAsEngine(enginetest::TestEngineFile("full"), t + "/engB");
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + folder + "\r\n");
       return std::string();
     }},
    {"FolderOf255CharactersWithTheNameTooLongIsRefused",
     [](ProxyTest& p, const std::string& t) {
       // The folder fits, the joined path does not.
       std::string folder = t + "/engB";
       while (folder.size() < 250) folder += "x";
       folder.resize(250);
       std::filesystem::rename(t + "/engB", folder);
       p.ConfigureDataFolder("[Login]\r\nEXEPfad=" + folder + "\r\n");
       return std::string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProxySearch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace

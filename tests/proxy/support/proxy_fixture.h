// The common set-up of the proxy tests: a platform root of the test's own, a
// temporary folder, and helpers to install the proxy and test engines, write
// the configuration and reach the loaded proxy's exports. Each test runs in a
// process of its own, so each starts with a proxy that has not searched yet.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"
#include "tests/proxy/support/engine_install.h"
#include "tests/testsupport/temp_dir.h"

class ProxyTest : public ::testing::Test {
 public:
  // The proxy installed as "VORNIX32.DLL" in <temp>/prog, loaded by path.
  void LoadProxy() { LoadProxyFrom(dir_.path() + "/prog"); }
  void LoadProxyFrom(const std::string& folder) {
    proxyPath_ = enginetest::InstallAsEngine(QEL_PROXY_FILE, folder);
    proxy_ = platform::LoadModule(proxyPath_);
    ASSERT_NE(proxy_, nullptr) << platform::GetLastError();
  }

  // A test engine installed in <temp>/<folder>; answers its path.
  std::string InstallEngine(const std::string& kind, const std::string& folder) {
    return enginetest::InstallAsEngine(enginetest::TestEngineFile(kind), dir_.path() + "/" + folder);
  }

  // The data folder <temp>/data in the registry, with this main ini file.
  void ConfigureDataFolder(const std::string& mainIni) {
    ASSERT_TRUE(enginetest::SetConfigValue("Dir", dir_.path() + "/data"));
    enginetest::WriteMainIni(dir_.path() + "/data", mainIni);
  }

  // "EXEPfad" of section "Login" pointing to <temp>/<folder>.
  std::string LoginExePfad(const std::string& folder) {
    return "[Login]\r\nEXEPfad=" + dir_.path() + "/" + folder + "\r\n";
  }

  template <typename F>
  F Export(const char* name) {
    return reinterpret_cast<F>(platform::GetModuleSymbol(proxy_, name));
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string proxyPath_;
  platform::ModuleHandle proxy_ = nullptr;
};

// The proxy's export of that name with the declared type.
#define PROXY_EXPORT(name) Export<decltype(&::name)>(#name)

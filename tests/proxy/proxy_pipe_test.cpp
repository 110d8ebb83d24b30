// An engine file that is a named pipe: the proxy's first call must come back
// at once with the answer for an engine it cannot load, on the road that
// loads from "EXEPfad" and on the road that copies the engine into an
// external folder first. An open that waits for a writer would never return.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "include/vornix32.h"
#include "tests/proxy/support/proxy_fixture.h"

namespace {

class ProxyPipe : public ProxyTest {
 public:
  // A named pipe under the engine's file name in <temp>/<folder>.
  std::string PipeAsEngine(const std::string& folder) {
    std::filesystem::create_directories(dir_.path() + "/" + folder);
    const std::string pipe = dir_.path() + "/" + folder + "/" + enginetest::EngineFileName();
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    return pipe;
  }

  // The proxy's first call, given 5 s. A call that waits on the pipe is
  // freed by a writer that opens it (so the test ends) and fails the test.
  int32_t FirstCall(const std::string& pipe) {
    auto call = std::async(std::launch::async, [this] { return PROXY_EXPORT(IdxOpen)(7, "KUNDEN.DAT"); });
    if (call.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the proxy's first call waits on the named pipe " << pipe;
      for (int i = 0; i < 100 && call.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
    return call.get();
  }
};

TEST_F(ProxyPipe, AnEnginePipeInExePfadIsNotLoaded) {
  const std::string pipe = PipeAsEngine("engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  EXPECT_EQ(FirstCall(pipe), -120);
}

TEST_F(ProxyPipe, AnEnginePipeIsNotCopiedIntoTheExternalFolder) {
  const std::string pipe = PipeAsEngine("engine");
  ConfigureDataFolder(LoginExePfad("engine"));
  LoadProxy();
  const std::string ext = dir_.path() + "/ext";
  EXPECT_EQ(PROXY_EXPORT(IdxSetExternDLLPathExt)(ext.c_str(), "", 1), 1);
  EXPECT_EQ(FirstCall(pipe), -120);
  EXPECT_FALSE(std::filesystem::exists(ext + "/" + enginetest::EngineFileName()));
}

}  // namespace

// The HTTPS source against nginx-light on 127.0.0.1 with a test CA.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/streams/TStream.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderCache.h"
#include "menu/loader/DataLoaderError.h"
#include "menu/loader/DataLoaderForHTTPs.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "support/loader_fixture.h"
#include "support/test_servers.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/time_scale.h"

namespace qeltest {
namespace {

// The remote folder on the server. The expected request paths and the files put on the server
// build on it.
constexpr const char* kKv = "setups/2022/kv/";

TEST(HttpsAddress, NamesBecomeLowerCasePercentEncodedSegments) {
  struct Case {
    String host, remoteDir, name;
    std::string address;
  };
  // Segments are lower-cased and percent-encoded. Both "\" and "/" separate. The remote folder's
  // outer slashes are dropped, and an empty one adds no segment. The host is lower-cased with its
  // port kept. Space, "#", "?" and "%" become %20, %23, %3F and %25. "Ü" becomes the UTF-8 bytes
  // of "ü", %C3%BC.
  const Case cases[] = {
      {u"download.example", u"setups/2022/kv", u"\\MENUDATA\\QELFOLIO.TXT",
       "https://download.example/setups/2022/kv/menudata/qelfolio.txt"},
      {u"Download.Example:8443", u"/setups/2022/kv/", u"\\Kelmor\\FileList.txt",
       "https://download.example:8443/setups/2022/kv/kelmor/filelist.txt"},
      {u"127.0.0.1", u"", u"\\A B#1?%.EXE", "https://127.0.0.1/a%20b%231%3F%25.exe"},
      {u"[::1]:443", u"kv", u"\\Über\\ÄRGER.TXT", "https://[::1]:443/kv/%C3%BCber/%C3%A4rger.txt"},
      {u"h", u"kv", u"/Setup/Setup.exe", "https://h/kv/setup/setup.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cDataLoaderForHTTPs::addressOf(c.host, c.remoteDir, c.name), c.address) << c.address;
  }
}

TEST(HttpsAddress, RefusedNamesAndHosts) {
  // The refused names are: a ".." segment, an empty segment from a doubled separator, a trailing
  // separator, the empty name, and the root alone.
  const String names[] = {u"\\..\\X.TXT", u"\\A\\..\\X.TXT", u"\\A\\\\X.TXT", u"\\A\\", u"", u"\\"};
  for (const String& name : names) {
    EXPECT_THROW(cDataLoaderForHTTPs::addressOf(u"h", u"kv", name), EDataLoaderError) << UnicodeToUtf8(name);
  }
  // The refused hosts are: empty, with a path, with user info, with an empty, over-long or
  // non-numeric port, with a blank, with an unclosed bracket, or with a "#".
  const String hosts[] = {u"", u"evil.example/x", u"user@host", u"host:", u"host:1234567", u"host:12a",
                          u"ho st", u"[::1", u"host#"};
  for (const String& host : hosts) {
    EXPECT_THROW(cDataLoaderForHTTPs::addressOf(host, u"kv", u"\\X.TXT"), EDataLoaderError) << UnicodeToUtf8(host);
  }
}

class HttpsSourceTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    std::filesystem::create_directories(dir_.file("certs"));
    ASSERT_TRUE(certificates_.Make(dir_.file("certs")));
    const std::string kv = std::string("/") + kKv;
    // Extra server locations: slow/ is throttled to 1 MB/s so that transfers last long enough to
    // watch. moved.txt redirects to the menu over https, and tohttp.txt to the same file over
    // plain http on httpTarget_. loop.txt redirects to itself.
    const std::string extra =
        "    location " + kv + "slow/ { limit_rate 1m; }\n" +
        "    location = " + kv + "moved.txt { return 302 https://localhost:@PORT@" + kv + "menudata/qelfolio.txt; }\n" +
        "    location = " + kv + "tohttp.txt { return 302 http://127.0.0.1:" + std::to_string(httpTarget_.port()) + kv +
        "menudata/qelfolio.txt; }\n" + "    location = " + kv + "loop.txt { return 302 https://localhost:@PORT@" + kv +
        "loop.txt; }\n";
    nginx_ = std::make_unique<NginxServer>(dir_.file("nginx"), certificates_, extra);
    ASSERT_TRUE(nginx_->started()) << nginx_->ErrorLog();
    nginx_->Put(std::string(kKv) + "menudata/qelfolio.txt", "the menu");
    Configure({});
    registerStandardDataLoaders();
    // The registration must choose HTTPS from the menu.ini that Configure just wrote.
    ASSERT_EQ(cDataLoader::getDataLoader()->FType, dltHTTPS);
  }

  // menu.ini for the test server, with further lines (which come first, so
  // that they win over the defaults here); fresh options.
  void Configure(const std::vector<std::string>& more) {
    std::vector<std::string> lines = more;
    lines.push_back("Host=localhost:" + std::to_string(nginx_->port()));
    lines.push_back("CAFile=" + certificates_.ca);
    WriteSettings(lines);
    UseOptions(ProgDir());
  }

  String Resolve(const String& relative) { return cDataLoader::getDataLoader()->resolveFileName(ProgDir() + relative); }
  std::string Path(const std::string& name) { return std::string("/") + kKv + name; }
  // The names in the cache folder, or none when the folder is absent. Tests use it to show that a
  // failure leaves neither a cache file nor a temporary one.
  std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    if (!std::filesystem::exists(ProgFile("SETUPCACHE"))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(ProgFile("SETUPCACHE"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TestCertificates certificates_;
  SilentListener httpTarget_;
  std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpsSourceTest, FetchesEachFileOncePerRun) {
  const String local = Resolve(u"/MENUDATA/QELFOLIO.TXT");
  EXPECT_EQ(local, ProgDir() + u"/SETUPCACHE/_MENUDATA_QELFOLIO.TXT");
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(local)), "the menu");
  EXPECT_EQ(Resolve(u"/menudata/qelfolio.txt"), local);
  // Two resolves of the name in two spellings made a single request.
  EXPECT_EQ(nginx_->Requests("GET", Path("menudata/qelfolio.txt"), 1), 1);
  // Through loadFile into a stream.
  TMemoryStream stream;
  cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/QELFOLIO.TXT", stream);
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "the menu");
  // loadFile reads the cached file into the stream without another request.
  EXPECT_EQ(nginx_->Requests("GET", Path("menudata/qelfolio.txt"), 1), 1);
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"_MENUDATA_QELFOLIO.TXT"});
}

TEST_F(HttpsSourceTest, ACacheFileOfAnEarlierRunIsFetchedAnew) {
  WriteProgFile("SETUPCACHE/_MENUDATA_QELFOLIO.TXT", "stale menu of yesterday");
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MENUDATA/QELFOLIO.TXT"))), "the menu");
  // Unlike the local source, an HTTPS cache file from an earlier run is not reused: it is
  // overwritten with a fresh download.
  EXPECT_EQ(nginx_->Requests("GET", Path("menudata/qelfolio.txt"), 1), 1);
}

TEST_F(HttpsSourceTest, AFailedFetchLeavesNoFileAndIsTriedAgain) {
  EXPECT_THROW(Resolve(u"/SETUP/SETUP.EXE"), EDataLoaderError);
  EXPECT_TRUE(CacheFiles().empty());
  nginx_->Put(std::string(kKv) + "setup/setup.exe", "setup program");
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/SETUP/SETUP.EXE"))), "setup program");
  // The failed attempt was not kept, so two requests reach the server in all.
  EXPECT_EQ(nginx_->Requests("GET", Path("setup/setup.exe"), 2), 2);
}

TEST_F(HttpsSourceTest, CertificatesAndHostNamesAreVerified) {
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    const char* reason;  // part of the error text
  };
  // Each case must fail with its reason in the text. An empty CAFile means the system store, which
  // does not know the test CA.
  const Case cases[] = {
      {"a CA we do not trust", {"CAFile=" + certificates_.foreign_ca}, "certificate"},
      {"a certificate for another name", {"Host=localhost:" + std::to_string(nginx_->other_port())}, "host name"},
      {"no CA file: the system store", {"CAFile="}, "certificate"},
  };
  for (const Case& c : cases) {
    Configure(c.settings);
    try {
      Resolve(u"/MENUDATA/QELFOLIO.TXT");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EDataLoaderError& e) {
      EXPECT_NE(UnicodeToUtf8(e.Message()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
    EXPECT_TRUE(CacheFiles().empty()) << c.name;
  }
  // In none of the cases did a request reach the server.
  EXPECT_EQ(nginx_->Requests("GET", Path("menudata/qelfolio.txt")), 0);
  Configure({});
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MENUDATA/QELFOLIO.TXT"))), "the menu");
}

TEST_F(HttpsSourceTest, RedirectsAreFollowedOnlyToHttps) {
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MOVED.TXT"))), "the menu");
  // A redirect to https on the same server is followed. The result is cached under the name that
  // was asked for.
  EXPECT_EQ(nginx_->Requests("GET", Path("moved.txt"), 1), 1);

  EXPECT_THROW(Resolve(u"/TOHTTP.TXT"), EDataLoaderError);
  // A redirect to plain http is refused before any connection to its target.
  EXPECT_EQ(httpTarget_.connections(), 0) << "the http target was contacted";

  EXPECT_THROW(Resolve(u"/LOOP.TXT"), EDataLoaderError);
  // The loop ends after the first request and 10 redirects, 11 requests in all.
  EXPECT_EQ(nginx_->Requests("GET", Path("loop.txt"), 11), 11);  // the request and 10 redirects
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"_MOVED.TXT"});
}

TEST_F(HttpsSourceTest, ASilentServerFailsWithinTheConnectTimeOut) {
  SilentListener silent;
  Configure({"Host=127.0.0.1:" + std::to_string(silent.port())});
  // The loader's clock runs 100 times fast, so its connect time-out ends within the 5 real seconds
  // allowed.
  ScopedTimeScale fast(0.01);  // 30 s of the clock pass in 0.3 s
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Resolve(u"/MENUDATA/QELFOLIO.TXT"), EDataLoaderError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // At least one connection shows that the attempt really reached the listener that never answers.
  EXPECT_GE(silent.connections(), 1);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(HttpsSourceTest, AStalledTransferIsAborted) {
  SilentListener silent;
  // The connect time-out would wait far longer than the stall watch.
  Configure({"Host=127.0.0.1:" + std::to_string(silent.port()), "ConnectTimeout=100000", "StallTimeout=60"});
  ScopedTimeScale fast(0.01);
  const auto start = std::chrono::steady_clock::now();
  try {
    Resolve(u"/MENUDATA/QELFOLIO.TXT");
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    EXPECT_NE(std::string(e.what()).find("stalled"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Sets the environment's proxy variables for one scope.
class ScopedProxyEnvironment {
 public:
  // For each variable, saves its old value or its absence. The no_proxy variables are unset so
  // that no host is exempt, and all the others point at the proxy.
  explicit ScopedProxyEnvironment(const std::string& proxy) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      old_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      if (std::string(name).find("no_proxy") != std::string::npos || std::string(name) == "NO_PROXY") {
        unsetenv(name);
      } else {
        setenv(name, proxy.c_str(), 1);
      }
    }
  }
  ~ScopedProxyEnvironment() {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      // old_ lines up with kNames index by index, so each variable gets back exactly what it had.
      if (old_[i]) setenv(kNames[i], old_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy",
                                           "NO_PROXY"};
  std::vector<std::optional<std::string>> old_;
};

TEST_F(HttpsSourceTest, TheEnvironmentsProxyIsNeverUsed) {
  SilentListener trap;
  ScopedProxyEnvironment environment("http://127.0.0.1:" + std::to_string(trap.port()));
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MENUDATA/QELFOLIO.TXT"))), "the menu");
  // The trap would count any connection through the proxy. Zero shows the fetch went directly.
  EXPECT_EQ(trap.connections(), 0);
}

TEST_F(HttpsSourceTest, AConfiguredConnectRelayIsUsed) {
  ConnectRelay relay;
  Configure({"Proxy=http://127.0.0.1:" + std::to_string(relay.port())});
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MENUDATA/QELFOLIO.TXT"))), "the menu");
  // The relay saw exactly one connect, aimed at the server's host and port.
  EXPECT_EQ(relay.targets(), std::vector<std::string>{"localhost:" + std::to_string(nginx_->port())});
}

TEST_F(HttpsSourceTest, ProgressReportsStartRisingCountsAndOneDone) {
  // At 1 MB/s, 300 KiB takes about 0.3 s, long enough for several progress reports.
  const std::string body(300 * 1024, 'x');
  nginx_->Put(std::string(kKv) + "slow/big.bin", body);
  RecordingSink sink;
  ScopedSink scoped(&sink);
  Resolve(u"/SLOW/BIG.BIN");
  ASSERT_GE(sink.events.size(), 3u);
  EXPECT_EQ(sink.events.front().kind, 's');
  EXPECT_EQ(sink.events.front().name, u"\\SLOW\\BIG.BIN");
  EXPECT_EQ(sink.events.front().value, static_cast<int64_t>(body.size()));
  EXPECT_EQ(sink.events.back().kind, 'd');
  EXPECT_EQ(sink.count('s'), 1);
  EXPECT_EQ(sink.count('d'), 1);
  int64_t last = 0;
  int rises = 0;
  for (const auto& e : sink.events) {
    if (e.kind != 'p') continue;
    // Counts never fall, end at the full size, and rise at least three times.
    EXPECT_GE(e.value, last);
    rises += e.value > last ? 1 : 0;
    last = e.value;
  }
  EXPECT_EQ(last, static_cast<int64_t>(body.size()));
  EXPECT_GE(rises, 3) << "the count rose only " << rises << " times";

  sink.events.clear();
  // A failed fetch still yields exactly one start and one done.
  EXPECT_THROW(Resolve(u"/SLOW/MISSING.BIN"), EDataLoaderError);
  EXPECT_EQ(sink.count('s'), 1);
  EXPECT_EQ(sink.count('d'), 1);
  EXPECT_EQ(sink.events.back().kind, 'd');
}

// A sink whose progress closes the window: the loader is released in the
// message pump of its own transfer.
class ClosingSink : public cDataLoaderProgress {
 public:
  int progressCalls = 0;
  int64_t lastCount = 0;
  int done = 0;

 protected:
  void onProgress(int64_t count) override {
    lastCount = count;
    // The second report releases the loader from inside its own transfer.
    if (++progressCalls == 2) cDataLoader::releaseDataLoader();
  }
  void onDone() override { ++done; }
};

TEST_F(HttpsSourceTest, ReleasingTheLoaderDuringATransferEndsItWithAnError) {
  nginx_->Put(std::string(kKv) + "slow/big.bin", std::string(300 * 1024, 'x'));
  ClosingSink sink;
  ScopedSink scoped(&sink);
  // The loader is taken beforehand because getDataLoader returns nothing once it is released.
  cDataLoader* loader = cDataLoader::getDataLoader();
  EXPECT_THROW(loader->resolveFileName(ProgDir() + u"/SLOW/BIG.BIN"), EDataLoaderError);
  // The transfer stopped at once: one last report of the count, then done.
  EXPECT_EQ(sink.progressCalls, 3);
  EXPECT_LT(sink.lastCount, 300 * 1024);
  EXPECT_EQ(sink.done, 1);
  EXPECT_EQ(cDataLoader::getDataLoader(), nullptr);
  EXPECT_TRUE(CacheFiles().empty());
}

// A sink whose progress asks the loader for another file, as a click
// handled in the message pump of a transfer might.
class ReenteringSink : public cDataLoaderProgress {
 public:
  std::string nestedError;
  String progDir;

 protected:
  void onProgress(int64_t) override {
    // Only the first report tries the nested fetch. It records the error text, or "(no error)".
    if (!nestedError.empty()) return;
    try {
      cDataLoader::getDataLoader()->resolveFileName(progDir + u"/MENUDATA/QELFOLIO.TXT");
      nestedError = "(no error)";
    } catch (const EDataLoaderError& e) {
      nestedError = e.what();
    }
  }
};

TEST_F(HttpsSourceTest, AFetchAskedForDuringATransferIsRefusedAndTheTransferGoesOn) {
  const std::string body(300 * 1024, 'y');
  nginx_->Put(std::string(kKv) + "slow/big.bin", body);
  ReenteringSink sink;
  sink.progDir = ProgDir();
  ScopedSink scoped(&sink);
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/SLOW/BIG.BIN"))), body);
  // The nested fetch was refused while the outer transfer delivered the whole body.
  EXPECT_NE(sink.nestedError.find("still running"), std::string::npos) << sink.nestedError;
  // The refused file was not registered: it is fetched when asked again.
  EXPECT_EQ(ReadFileBytes(UnicodeToUtf8(Resolve(u"/MENUDATA/QELFOLIO.TXT"))), "the menu");
}

TEST_F(HttpsSourceTest, AProgramStartedAfterAFetchInheritsNoSocket) {
  // The fetch leaves the loader's connection open. The child started next lists the socket
  // descriptors it inherited.
  Resolve(u"/MENUDATA/QELFOLIO.TXT");  // the connection stays open in the loader
  PeerProcess child(QEL_TEST_HELPER_DIR "/loader_fd_peer");
  EXPECT_EQ(child.Ask("sockets"), "none");
}


// A file of that size under the docroot, made sparse (cheap at any size).
void PutSparse(const NginxServer& nginx, const std::string& path, uintmax_t size) {
  nginx.Put(path, "");
  // resize_file extends the empty file with zeros, so the data is cheap at any size.
  std::filesystem::resize_file(nginx.docroot() + "/" + path, size);
}

TEST_F(HttpsSourceTest, EachKindOfFileStopsAtItsSizeLimit) {
  // A list of 400 MB against the default limit (16 MB): the announced size
  // ends the transfer before its body.
  PutSparse(*nginx_, std::string(kKv) + "kelmor/filelist.txt", uintmax_t{400} << 20);
  TMemoryStream stream;
  const auto start = std::chrono::steady_clock::now();
  try {
    cDataLoader::getDataLoader()->loadFile(3, ProgDir() + u"/Kelmor/FILELIST.TXT", stream);
    FAIL() << "no error";
  } catch (const EDataLoaderError& e) {
    EXPECT_NE(e.Message().find(u"larger than the limit of 16777216 bytes"), String::npos) << e.what();
  }
  // The refusal comes within 10 s, so the 400 MB body was not downloaded.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(CacheFiles().empty());  // the temporary file went

  // Limits of 1 MB for lists, 2 MB for packages and setups: a 1.5 MB file is
  // a package, not a description; a 3 MB one is neither.
  Configure({"MaxListSize=1", "MaxPackageSize=2"});
  PutSparse(*nginx_, std::string(kKv) + "menudata/big.txt", 1536 * 1024);
  PutSparse(*nginx_, std::string(kKv) + "setup/huge.exe", 3 << 20);
  EXPECT_THROW(cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/BIG.TXT", stream), EDataLoaderError);
  EXPECT_TRUE(CacheFiles().empty());
  cDataLoader::getDataLoader()->loadFile(4, ProgDir() + u"/MENUDATA/BIG.TXT", stream);
  EXPECT_EQ(stream.Size(), 1536 * 1024);
  // Once fetched, the file is a package of this run; as a description it is
  // still too large.
  EXPECT_THROW(cDataLoader::getDataLoader()->loadFile(0, ProgDir() + u"/MENUDATA/BIG.TXT", stream), EDataLoaderError);
  // The setup of 3 MB is over the 2 MB limit.
  EXPECT_THROW(Resolve(u"/SETUP/HUGE.EXE"), EDataLoaderError);
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"_MENUDATA_BIG.TXT"});
}

TEST_F(HttpsSourceTest, TheTemporaryFileOfAKilledRunIsRemovedByTheNextRun) {
  // A run fetches a setup at 1 MB/s and is killed during the transfer.
  PutSparse(*nginx_, std::string(kKv) + "slow/setup.exe", 64 << 20);
  PeerProcess run(QEL_TEST_HELPER_DIR "/loader_download_peer", {UnicodeToUtf8(ProgDir())});
  ASSERT_TRUE(run.Send("fetch SLOW/SETUP.EXE"));
  auto temporaryFiles = [&] {
    std::vector<std::string> names;
    for (const std::string& name : CacheFiles()) {
      if (name.rfind("~dl", 0) == 0) names.push_back(name);
    }
    return names;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to 10 s until the run's "~dl" temporary file exists and has bytes in it.
  while ((temporaryFiles().empty() || std::filesystem::file_size(ProgFile("SETUPCACHE/" + temporaryFiles()[0])) == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<std::string> left = temporaryFiles();
  ASSERT_EQ(left.size(), 1u);
  // Another run starting meanwhile leaves the living run's file alone ...
  cDataLoaderCachedFiles(ProgDir() + u"/SETUPCACHE", true);
  EXPECT_EQ(temporaryFiles(), left);
  // ... and removes it once that run is gone; other files stay.
  run.Kill();
  // Written after the kill, this file must survive the next registry's clean-up.
  WriteProgFile("SETUPCACHE/notes.txt", "kept");
  EXPECT_EQ(temporaryFiles(), left);
  cDataLoaderCachedFiles(ProgDir() + u"/SETUPCACHE", true);
  EXPECT_TRUE(temporaryFiles().empty());
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace qeltest

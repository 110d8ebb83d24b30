// A second process for the file writer tests: logs <count> events
// "<tag> <n> xxxx..." (n from 1) to a file writer of its own root.
//   scribo_log_writer <file> <count> <tag> [<size> <backups>]
// When SCRIBO_GO_FILE is set, it waits for that file to exist before it
// starts, so that two writers start together.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboFileWriter.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ui_hooks.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const String file = Utf8ToUnicode(argv[1]);
  const int count = std::atoi(argv[2]);
  const String tag = Utf8ToUnicode(argv[3]);
  int failures = 0;
  platform::SetMessageBoxHandler([&failures](const std::u16string& text, const std::u16string&, uint32_t) {
    ++failures;
    std::fprintf(stderr, "scribo_log_writer: %s\n", UnicodeToUtf8(text).c_str());
    return platform::kIdOk;
  });
  cScriboModuleInfo info;
  info.ModuleFile = file;
  info.ProgramFile = file;
  cScribo root(info);
  auto writer = std::make_unique<cScriboFileWriter>(u"F1", file, true);
  if (argc >= 6) {
    writer->SetSize(std::atoll(argv[4]));
    writer->SetArchivs(std::atoi(argv[5]));
  }
  root.AddWriter(std::move(writer));
  root.tusDefineCategory(u"root", u"F1", ScxLDebug, false);
  cScriboLogger* log = root.GetLogger(u"peer");
  const String filler(50, u'x');
  if (const char* go = std::getenv("SCRIBO_GO_FILE")) {
    platform::FileAttributes a;
    const uint64_t deadline = platform::TickCount64() + 60000;
    while (!platform::GetFileAttributes(go, &a) && platform::TickCount64() < deadline) platform::PauseBetweenAttempts();
  }
  for (int i = 1; i <= count; ++i) log->info(tag + u" " + IntToString(i) + u" " + filler);
  // A failure shows a box (counted above) and silences the writer.
  return failures == 0 && !root.FindWriter(u"F1")->HasFatalError() ? 0 : 1;
}

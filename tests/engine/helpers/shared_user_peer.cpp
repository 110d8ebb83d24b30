// A program of a user of a shared installation (the shared-users tests start
// it under another user and group). Calls the engine's exports, one command
// a line, answering one line:
//
//   register <task> <lock file>    -> the result of InitIdxForProcessExt (local mode)
//   create <task> <data file>      -> IdxCreate (from the definition file beside it)
//   open <task> <data file>        -> the file's ident, or the failure
//   write <task> <file> <key>      -> IdxWrite of a 16-byte record with key 1 <key>
//   read <task> <file> <key>       -> IdxRead of it
//   hold <task> <file>             -> IdxDangerLockFileExclusiv for writing
//   release <task> <file>          -> IdxDangerUnLockFileExclusiv ("0")
//   quit <task>                    -> QuitIdxForProcess
//   message                        -> the text of the engine's last message box ("" for none)
//   scale <s>    silent    network 0|1    exit
#include <sstream>
#include <string>

#include "engine/api/vornix32.h"
#include "platform/ui_hooks.h"
#include "platform/utf8.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

std::string g_last_message;  // the text of the last message box, UTF-8

std::string Record(const std::string& key) {
  std::string rec(16, '.');
  rec.replace(0, key.size() < 4 ? key.size() : 4, key.substr(0, 4));
  return rec;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  int32_t task = 0, file = 0;
  std::string text;
  in >> task;
  std::string answer;
  if (enginetest::RunTaskCommand(cmd, task, in, "SHARED", &answer)) return answer;
  if (cmd == "message") return g_last_message;
  in >> file;
  if (cmd == "write" || cmd == "read") {
    in >> text;
    std::string rec = Record(text);
    return std::to_string(cmd == "write" ? IdxWrite(task, file, rec.data()) : IdxRead(task, file, rec.data()));
  }
  return "unknown command";
}

}  // namespace

int main() {
  // Boxes are answered at once and their text kept (one line: the answer).
  platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string&, uint32_t flags) {
    g_last_message = platform::Utf16ToUtf8(text);
    for (char& c : g_last_message)
      if (c == '\n' || c == '\r') c = ' ';
    return platform::DefaultMessageBoxAnswer(flags);
  });
  qeltest::ServeCommands(Run);
  return 0;
}

// The second (and third) process of the engine-binding tests: a module with
// the dataset layer, its default database component and the lock list,
// driven one command line at a time.
//
//   load <library>                 fill the entry table from the engine or proxy
//   connect | disconnect           the default component's Connected
//   exclusive 0|1                  its Exklusive
//   activeapps                     its ActiveApps
//   create <file>                  a test record file (CreateDBMS)
//   write <file> <key>             a test record
//   open <file>                    a file ident of the module's task
//   lock <ident> <key>             the lock list: "<lock number> <count>"
//   unlock <ident> <lock number>   the lock list's answer
//   enginelock <ident> <key>       the engine's IdxLockRec, bypassing the list
//   tasklock <name> <ms>           createTaskLockFile: 1 or 0
//   freetasklock <name>            freeTaskLockFile: 1 or 0
//
// Failures of the layer answer "EXC <class> <message>" (line ends as "|").
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/locks/cQELLockList.h"
#include "tests/dataset/support/vornix_files.h"
#include "tests/testsupport/peer_process.h"

namespace {

using namespace vornixtest;

String Text(const std::string& utf8) { return Utf8ToUnicode(utf8); }

std::string Run(const std::vector<std::string>& w) {
  TQELDatabase& db = *QELDefaultDatabase();
  const std::string& cmd = w.at(0);
  if (cmd == "load") {
    if (!vorx::LoadEngineLibrary(w.at(1))) return "fail";
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
    return "ok";
  }
  if (cmd == "connect") {
    db.SetConnected(true);
    return "ok " + std::to_string(db.hVornixs());
  }
  if (cmd == "disconnect") {
    db.SetConnected(false);
    return "ok";
  }
  if (cmd == "exclusive") {
    db.SetExklusive(w.at(1) == "1");
    return "ok";
  }
  if (cmd == "activeapps") return std::to_string(db.ActiveApps());
  if (cmd == "create") {
    CreateTestFile(Text(w.at(1)));
    return "ok";
  }
  if (cmd == "write") {
    const int32_t file = vorx::IdxOpenStr(db.hVornixs(), Text(w.at(1)));
    std::vector<uint8_t> record = TestRecord(w.at(2));
    const int32_t result = vorx::IdxWrite(db.hVornixs(), file, record.data());
    vorx::IdxClose(db.hVornixs(), file);
    return std::to_string(result);
  }
  if (cmd == "open") return std::to_string(vorx::IdxOpenStr(db.hVornixs(), Text(w.at(1))));
  if (cmd == "lock") {
    std::vector<uint8_t> record = TestRecord(w.at(2));
    int32_t count = 0;
    const int32_t lockNo = cQELLockList::getInstance()->LockRecordExt(
        db.hVornixs(), std::stoi(w.at(1)), count, kKeyLength, 0, kRecordLength, kTestFileNumber, record.data());
    return std::to_string(lockNo) + " " + std::to_string(count);
  }
  if (cmd == "unlock")
    return std::to_string(
        cQELLockList::getInstance()->UnLockRecord(db.hVornixs(), std::stoi(w.at(1)), std::stoi(w.at(2))));
  if (cmd == "enginelock") {
    std::vector<uint8_t> record = TestRecord(w.at(2));
    return std::to_string(vorx::IdxLockRec(db.hVornixs(), std::stoi(w.at(1)), record.data()));
  }
  if (cmd == "tasklock") return db.createTaskLockFile(Text(w.at(1)), std::stoi(w.at(2))) ? "1" : "0";
  if (cmd == "freetasklock") return db.freeTaskLockFile(Text(w.at(1))) ? "1" : "0";
  return "unknown command " + cmd;
}

}  // namespace

int main() {
  cQELLockList::LockLockList();
  qeltest::ServeCommands([](const std::string& line) -> std::string {
    try {
      return Run(qeltest::SplitWords(line));
    } catch (const Exception& e) {
      return std::string("EXC ") + e.ClassName() + " " +
             UnicodeToUtf8(ReplaceAllStr(e.Message(), u"\r\n", u"|"));
    }
  });
  cQELLockList::UnLockLockList();
  return 0;
}

// A program on the record files of a data folder, for the tests of what a
// program sees when others replace its files, change their numbers or
// remove the engine's machine-wide objects. Calls the engine's exports, one
// command a line, answering one line (the export's result unless said):
//
//   register <task> <lock file>    InitIdxForProcessExt
//   create <task> <data file>      IdxCreate
//   open <task> <data file>        IdxOpen: the file's ident, or the failure
//   close <task> <file>            IdxClose
//   write <task> <file> <key>      IdxWrite of a record (of up to 512 bytes,
//   read <task> <file> <key>       IdxRead     dots): key 1 is bytes 0..3,
//   delete <task> <file> <key>     IdxDelete   key 2 bytes 4..7 (the same
//                                              four characters)
//   count <task> <file>            IdxGetRecCount
//   filesize <task> <file>         IdxGetFileSize
//   walk <task> <file> <k>         the records read in the order of key k:
//                                  "<n> <first key>..<last key>", or the
//                                  failure of the start
//   writemany <task> <file> <from> <to>
//                                  IdxWrite of the keys from..to (numbers of
//                                  four digits): the first failure, or "0"
//   lock <task> <file> <key>       IdxLockRec
//   unlock <task> <file> <key>     IdxUnlockRec
//   start <task> <file> <k> <key>  IdxStartGroeGleich on key k from the key
//   next <task> <file>             IdxReadNext: "<result> <key 1>"
//   put <task> <file> <key> <c>    IdxWrite of a record whose bytes after the
//   rewrite <task> <file> <key> <c>   keys are all <c>; IdxRewrite of it
//   get <task> <file> <key>        IdxRead: "<result> <byte after the keys>"
//                                  ("-" when the read failed)
//   nextget <task> <file>          IdxReadNext: "<result> <key 1> <byte after
//                                  the keys>"
//   reclen <task> <file>           IdxGetRecLength
//   vput <task> <file> <key> <n>   IdxWrite of a variable-length record of
//   vrewrite <task> <file> <key> <n>  n bytes (key 1 bytes 4..11, key 2
//                                  12..15, the same 8 characters, first 4),
//                                  IdxRewrite of it
//   vstart <task> <file> <mode> <key>  a start on key 1 of such records:
//                                  mode ge (IdxStartGroeGleich) or gt
//                                  (IdxStartGroesser)
//   vnext <task> <file>            IdxReadNext: "<result> <key 1> <length>"
//   vprev <task> <file>            IdxReadPrev: the same
//   setfileno <task> <file> <n>    IdxSetFileNoAsLongInt
//   guarded <task> <file> <read|write> <key> <length>
//                                  IdxRead or IdxWrite through a buffer of
//                                  <length> bytes followed by 256 guard
//                                  bytes: "<result> kept" or "<result>
//                                  overrun" (a guard byte changed)
//   closetemp <task>               IdxCloseTemp ("0")
//   fileno <task> <file>           IdxGetFileNoAsLongInt
//   newfileno <task> <file> <n>    IdxWriteNewFileNo
//   hold <task> <file>             IdxDangerLockFileExclusiv for writing ("-1": held)
//   release <task> <file>          IdxDangerUnLockFileExclusiv ("0")
//   quit <task>                    QuitIdxForProcess
//   rewriteloop <task> <file> <key> <n> <mark>
//                                  n rewrites of the record of <key> in
//                                  versions 1..n (Versioned); after each
//                                  one acknowledged, its version is written
//                                  to the file <mark>: "0" or the failure
//   readloop <task> <file> <key> <ms> <mark> <records>
//                                  for <ms> real milliseconds: the version
//                                  in <mark>, then IdxRead of <key> and the
//                                  count of key 2 (IdxGetRecCountInRange):
//                                  "<reads> <faults> <first fault>", a
//                                  fault being a failed call, a record not
//                                  whole, older than the version read
//                                  before the call, or a count other than
//                                  <records>
//   message                        the texts of the boxes shown since the
//                                  last "message", joined by " | "
//   scale <s>    silent    network 0|1    exit
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>

#include "include/vornix32.h"
#include "tests/engine/support/peer_settings.h"
#include "tests/testsupport/peer_process.h"

namespace {

// Room for the record of any file of the tests.
constexpr int32_t kRecLen = 512;

std::string Record(const std::string& key) {
  std::string rec(kRecLen, '.');
  const std::string four = (key + "    ").substr(0, 4);
  rec.replace(0, 4, four);
  rec.replace(4, 4, four);
  return rec;
}

// A record for the key whose bytes after the keys are all `fill`.
std::string Filled(const std::string& key, char fill) {
  std::string rec = Record(key);
  std::fill(rec.begin() + 8, rec.end(), fill);
  return rec;
}

// "<result> <key 1> <byte after the keys>" of a read into `rec` ("-" for
// the key and byte of a failed read).
std::string ReadAnswer(int32_t result, const std::string& rec, bool with_key) {
  std::string out = std::to_string(result);
  if (with_key) out += " " + (result == 0 ? rec.substr(0, 4) : std::string("-"));
  return out + " " + (result == 0 ? rec.substr(8, 1) : std::string("-"));
}

// A record of `length` bytes for the key, followed by `guard` bytes 0xA5.
std::string GuardedRecord(const std::string& key, int32_t length, int32_t guard) {
  std::string rec = Record(key);
  rec.resize(static_cast<size_t>(length), '.');
  rec.append(static_cast<size_t>(guard), '\xA5');
  return rec;
}

std::string Guarded(int32_t task, int32_t file, const std::string& op, const std::string& key, int32_t length) {
  constexpr int32_t kGuard = 256;
  std::string rec = GuardedRecord(key, length, kGuard);
  const int32_t result = op == "write" ? IdxWrite(task, file, rec.data()) : IdxRead(task, file, rec.data());
  const bool kept = rec.substr(static_cast<size_t>(length)) == std::string(kGuard, '\xA5');
  return std::to_string(result) + (kept ? " kept" : " overrun");
}

// A variable-length record of `length` bytes: its used length, key 1 (8
// characters) at 4, key 2 (their first four) at 12.
std::string VarRecord(const std::string& key, int32_t length) {
  std::string rec(kRecLen, '\0');
  rec.replace(4, 8, (key + "        ").substr(0, 8));
  rec.replace(12, 4, rec.substr(4, 4));
  std::fill(rec.begin() + 16, rec.begin() + length, 'v');
  rec[0] = static_cast<char>(length & 0xFF);
  rec[1] = static_cast<char>(length >> 8);
  return rec;
}

// "<result> <key 1> <length>" of a read of a variable-length record.
std::string VarAnswer(int32_t result, const std::string& rec) {
  if (result != 0) return std::to_string(result) + " - -";
  const int length = static_cast<unsigned char>(rec[0]) | static_cast<unsigned char>(rec[1]) << 8;
  return "0 " + rec.substr(4, 8) + " " + std::to_string(length);
}

std::string Walk(int32_t task, int32_t file, int32_t key) {
  std::string rec(kRecLen, '\0');
  const int32_t start = IdxStartGroeGleich(task, file, rec.data(), key);
  if (start != 0) return std::to_string(start);
  int n = 0;
  std::string first, last;
  while (IdxReadNext(task, file, rec.data()) == 0) {
    if (n++ == 0) first = rec.substr(0, 4);
    last = rec.substr(0, 4);
  }
  return std::to_string(n) + " " + first + ".." + last;
}

// The record of `key` in `version`: key 2 the version's last four digits,
// every later byte the version's eight digits in turn.
std::string Versioned(const std::string& key, int version) {
  std::string rec = Record(key);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08d", version);
  rec.replace(4, 4, std::string(digits + 4, 4));
  for (size_t i = 8; i < rec.size(); ++i) rec[i] = digits[(i - 8) % 8];
  return rec;
}

// The version of a record of `length` bytes read for `key` (-1: not whole).
int VersionOf(const std::string& key, const std::string& rec, int32_t length) {
  const int version = std::atoi(rec.substr(8, 8).c_str());
  const size_t n = static_cast<size_t>(std::clamp<int32_t>(length, 16, kRecLen));
  return rec.compare(0, n, Versioned(key, version), 0, n) == 0 ? version : -1;
}

void WriteMark(const std::string& mark, int version) {
  if (std::FILE* f = std::fopen(mark.c_str(), "r+b")) {
    std::fprintf(f, "%08d", version);
    std::fclose(f);
  }
}

int ReadMark(const std::string& mark) {
  char text[9] = {};
  if (std::FILE* f = std::fopen(mark.c_str(), "rb")) {
    if (std::fread(text, 1, 8, f) != 8) text[0] = 0;
    std::fclose(f);
  }
  return std::atoi(text);
}

std::string RewriteLoop(int32_t task, int32_t file, const std::string& key, int n, const std::string& mark) {
  for (int v = 1; v <= n; ++v) {
    std::string rec = Versioned(key, v);
    const int32_t result = IdxRewrite(task, file, rec.data());
    if (result != 0) return std::to_string(result) + " at " + std::to_string(v);
    WriteMark(mark, v);
  }
  return "0";
}

std::string ReadLoop(int32_t task, int32_t file, const std::string& key, int ms, const std::string& mark,
                     int records) {
  const int32_t length = IdxGetRecLength(task, file);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int reads = 0, faults = 0;
  std::string first = "-";
  while (std::chrono::steady_clock::now() < end) {
    const int before = ReadMark(mark);
    std::string rec = Record(key);
    const int32_t result = IdxRead(task, file, rec.data());
    const int version = result == 0 ? VersionOf(key, rec, length) : -1;
    std::string low(kRecLen, '\0'), high(4, '\xFF');
    const int32_t count = IdxGetRecCountInRange(task, file, 2, low.data(), high.data());
    ++reads;
    std::string fault;
    if (result != 0) fault = "read:" + std::to_string(result);
    else if (version < 0) fault = "notwhole";
    else if (version < before) fault = "old:" + std::to_string(version) + "<" + std::to_string(before);
    else if (count != records) fault = "count:" + std::to_string(count);
    if (!fault.empty() && faults++ == 0) first = fault;
  }
  return std::to_string(reads) + " " + std::to_string(faults) + " " + first;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (enginetest::RunSettingCommand(cmd, in)) return "OK";
  if (cmd == "message") return qeltest::TakeMessageBoxTexts();
  int32_t task = 0, file = 0;
  std::string text;
  in >> task;
  std::string answer;
  if (enginetest::RunTaskCommand(cmd, task, in, "USER", &answer)) return answer;
  if (cmd == "closetemp") {
    IdxCloseTemp(task);
    return "0";
  }
  in >> file;
  if (cmd == "write" || cmd == "read" || cmd == "delete" || cmd == "lock" || cmd == "unlock") {
    in >> text;
    std::string rec = Record(text);
    if (cmd == "write") return std::to_string(IdxWrite(task, file, rec.data()));
    if (cmd == "read") return std::to_string(IdxRead(task, file, rec.data()));
    if (cmd == "lock") return std::to_string(IdxLockRec(task, file, rec.data()));
    if (cmd == "unlock") return std::to_string(IdxUnlockRec(task, file, rec.data()));
    return std::to_string(IdxDelete(task, file, rec.data()));
  }
  if (cmd == "put" || cmd == "rewrite") {
    char fill = '.';
    in >> text >> fill;
    std::string rec = Filled(text, fill);
    return std::to_string(cmd == "put" ? IdxWrite(task, file, rec.data()) : IdxRewrite(task, file, rec.data()));
  }
  if (cmd == "get") {
    in >> text;
    std::string rec = Filled(text, '?');
    return ReadAnswer(IdxRead(task, file, rec.data()), rec, false);
  }
  if (cmd == "nextget") {
    std::string rec(kRecLen, '\0');
    return ReadAnswer(IdxReadNext(task, file, rec.data()), rec, true);
  }
  if (cmd == "start") {
    int32_t k = 0;
    in >> k >> text;
    std::string rec = Record(text);
    return std::to_string(IdxStartGroeGleich(task, file, rec.data(), k));
  }
  if (cmd == "next") {
    std::string rec(kRecLen, '\0');
    const int32_t result = IdxReadNext(task, file, rec.data());
    return std::to_string(result) + " " + (result == 0 ? rec.substr(0, 4) : "-");
  }
  if (cmd == "vput" || cmd == "vrewrite") {
    int32_t length = 0;
    in >> text >> length;
    std::string rec = VarRecord(text, length);
    return std::to_string(cmd == "vput" ? IdxWrite(task, file, rec.data()) : IdxRewrite(task, file, rec.data()));
  }
  if (cmd == "vstart") {
    std::string mode;
    in >> mode >> text;
    std::string rec = VarRecord(text, 16);
    return std::to_string(mode == "gt" ? IdxStartGroesser(task, file, rec.data(), 1)
                                       : IdxStartGroeGleich(task, file, rec.data(), 1));
  }
  if (cmd == "vnext" || cmd == "vprev") {
    std::string rec(kRecLen, '\0');
    return VarAnswer(cmd == "vnext" ? IdxReadNext(task, file, rec.data()) : IdxReadPrev(task, file, rec.data()), rec);
  }
  if (cmd == "rewriteloop" || cmd == "readloop") {
    int n = 0, records = 0;
    std::string mark;
    in >> text >> n >> mark >> records;
    if (cmd == "rewriteloop") return RewriteLoop(task, file, text, n, mark);
    return ReadLoop(task, file, text, n, mark, records);
  }
  if (cmd == "reclen") return std::to_string(IdxGetRecLength(task, file));
  if (cmd == "writemany") {
    int32_t from = 0, to = 0;
    in >> from >> to;
    for (int32_t i = from; i <= to; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%04d", static_cast<int>(i));
      std::string rec = Record(key);
      const int32_t result = IdxWrite(task, file, rec.data());
      if (result != 0) return std::to_string(result) + " at " + key;
    }
    return "0";
  }
  if (cmd == "guarded") {
    std::string op;
    int32_t length = 0;
    in >> op >> text >> length;
    return Guarded(task, file, op, text, length);
  }
  if (cmd == "close") return std::to_string(IdxClose(task, file));
  if (cmd == "count") return std::to_string(IdxGetRecCount(task, file));
  if (cmd == "filesize") return std::to_string(IdxGetFileSize(task, file));
  if (cmd == "fileno") return std::to_string(IdxGetFileNoAsLongInt(task, file));
  if (cmd == "walk" || cmd == "newfileno" || cmd == "setfileno") {
    int32_t n = 0;
    in >> n;
    if (cmd == "setfileno") return std::to_string(IdxSetFileNoAsLongInt(task, file, n));
    return cmd == "walk" ? Walk(task, file, n) : std::to_string(IdxWriteNewFileNo(task, file, n));
  }
  return "unknown command";
}

}  // namespace

int main() {
  // Boxes (when not silent) are answered at once and their text kept.
  qeltest::KeepMessageBoxTexts();
  qeltest::ServeCommands(Run);
  return 0;
}

/*
 * Runs one scripted session against an engine bound through an EngineApi. RunSession builds a
 * Session whose Run silences message boxes, runs Steps and then puts the old setting back. Steps
 * registers two tasks on one lock file, Work does the record work, and then both tasks are ended.
 * Every result goes through Check or Expect. These keep the first failure in the report, add one
 * line per step and let most later steps still run, so the report shows how far the session got.
 * EngineApi::Bind fills the function pointers by export name before any of this can run.
 */
#include "tests/engine/support/engine_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/api/export_binder.h"

namespace enginetest {

namespace {

// The session's record file KUNDEN: 40-byte records, key 1 the customer
// number (6 bytes, as stored), key 2 the name (20 bytes, upper-cased), key 3
// the postal code (int32, numeric).
constexpr int32_t kRecLen = 40;
// Customer numbers run from K00001 to K00060. The expected record count and the IdxGetRecCount
// check both rest on this.
constexpr int kCustomers = 60;

// Builds the definition file: three key lines (offset, length, kind, label), cleared lines for key
// slots 4 to 60, and then trailer lines of value and label. The 40 and the 3 there must match
// kRecLen and the three keys Record lays out.
std::string Definition() {
  std::string text = "0,6,A,Kundennummer\r\n6,20,G,Name\r\n26,4,N,PLZ\r\n";
  for (int k = 4; k <= 60; ++k) text += "0,0,A\r\n";
  text += "40,Recordl\xE4nge\r\n3,Anz. verwendete Keys\r\n4711,Filenummer\r\nI,Dateityp\r\n1,Fileversion\r\n";
  return text;
}

struct Customer {
  std::string number;
  std::string name;
  int32_t zip = 0;
};

// Builds the customers from the index alone, so every run writes the same file. For i = 7 the
// number is "K00007", the name is kNames[7] plus " 7", and the postal code is 10000 + 55433 %
// 80000 = 65433. Postal codes always fall in 10000..89999.
std::vector<Customer> Customers() {
  // Some names start in lower case and one holds a byte above 0x7F. Because of them, the order of
  // key 2 differs from a plain byte sort of the names as written.
  static const char* const kNames[] = {"Meier", "m\xFCller", "Schmid",     "Keller",  "Weber",  "huber",
                                       "Frei",  "Baumann",   "Zimmermann", "Brunner", "gerber", "Moser"};
  std::vector<Customer> out;
  for (int i = 1; i <= kCustomers; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "K%05d", i);
    out.push_back(Customer{number, std::string(kNames[i % 12]) + " " + std::to_string(i), 10000 + (i * 7919) % 80000});
  }
  return out;
}

// The record is padded with spaces: the number at 0 (cut to 6 bytes), the name at 6 (cut to 20),
// and the postal code as 4 little-endian bytes at 26. Bytes 30..39 stay spaces.
std::string Record(const Customer& c) {
  std::string r(kRecLen, ' ');
  r.replace(0, std::min<size_t>(6, c.number.size()), c.number.substr(0, 6));
  r.replace(6, std::min<size_t>(20, c.name.size()), c.name.substr(0, 20));
  for (int b = 0; b < 4; ++b)
    r[static_cast<size_t>(26 + b)] = static_cast<char>((static_cast<uint32_t>(c.zip) >> (8 * b)) & 0xFF);
  return r;
}

// The little-endian bytes of v. For example, 20000 (0x4E20) gives 20 4E 00 00. These are the bytes
// Record stores at 26, so they serve as filter bounds.
std::string LE32(int32_t v) {
  std::string out(4, '\0');
  for (int b = 0; b < 4; ++b)
    out[static_cast<size_t>(b)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
  return out;
}

// The inverse of the bytes Record writes at 26: it reads byte 29 down to byte 0 into one value.
int32_t ZipOf(const std::string& record) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(record[static_cast<size_t>(26 + b)]);
  return static_cast<int32_t>(v);
}

// The expected order of key 2 is built with this, so it must upper-case bytes as key 2 does. Bytes
// a..z, and bytes 0xE0..0xFE other than 0xF7, move down by 32. Every other byte stays as it is.
std::string Upper(std::string s) {
  for (char& ch : s) {
    auto c = static_cast<uint8_t>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) ch = static_cast<char>(c - 32);
  }
  return s;
}

class Session {
 public:
  // The second task always has the number task + 1. The EngineApi is held by reference, so it must
  // outlive the session.
  Session(const EngineApi& api, const std::string& folder, int32_t task)
      : api_(api), folder_(folder), task_(task), other_(task + 1) {}

  SessionReport Run() {
    // The export's answer is taken as the previous setting, which is put back after Steps.
    const bool was_silent = api_.IdxVorxSetDoMsgBoxLogSilent(1) != 0;
    Steps();
    api_.IdxVorxSetDoMsgBoxLogSilent(was_silent ? 1 : 0);
    return report_;
  }

 private:
  // A step's check: the first failure is the report's.
  bool Check(bool ok, const std::string& what) {
    // A later failure never replaces the first one. The check's own result is still returned, so a
    // caller can stop early.
    if (!ok && report_.ok) {
      report_.ok = false;
      report_.failure = what;
    }
    return ok;
  }
  bool Expect(int32_t got, int32_t expected, const std::string& what) {
    return Check(got == expected, what + ": " + std::to_string(got) + " instead of " + std::to_string(expected));
  }
  void Step(const std::string& line) { report_.steps.push_back(line); }

  // Key 1 of every record read from the start of key k forwards (or from its
  // end backwards).
  std::vector<std::string> ReadAll(int32_t file, int32_t key, bool forward, std::vector<std::string>* records) {
    // An all-zero start value begins at the first key. An all-0xFF value begins at the end, where
    // IdxReadPrev yields the last record first.
    std::string buffer(kRecLen, forward ? '\0' : '\xFF');
    std::vector<std::string> keys;
    if (!Expect(api_.IdxStartGroeGleich(task_, file, buffer.data(), key), idxResOk,
                "start of key " + std::to_string(key)))
      return keys;
    for (;;) {
      // The same buffer is the search value and the output of each read, so each read moves on
      // from the record it holds.
      const int32_t rc =
          forward ? api_.IdxReadNext(task_, file, buffer.data()) : api_.IdxReadPrev(task_, file, buffer.data());
      if (rc != idxResOk) {
        // Any end other than idxResNoRecord is a failure, but the keys read so far are still
        // returned.
        Expect(rc, idxResNoRecord, "the end of key " + std::to_string(key));
        break;
      }
      // The first 6 bytes (key 1) are collected whichever key is read, so a key's order is
      // compared as an order of customer numbers.
      keys.push_back(buffer.substr(0, 6));
      if (records != nullptr) records->push_back(buffer);
    }
    return keys;
  }

  void Steps() {
    const std::string lock = folder_ + "/LOCK.DAT";
    const std::string data = folder_ + "/KUNDEN.DAT";
    // Both tasks register on the same lock file and under the same names. The record lock check
    // later depends on them sharing it.
    if (!Expect(api_.InitIdxForProcessExt(task_, lock.c_str(), 0, "SESSION", "PC1", "SESSION"), idxResOk,
                "task registration"))
      return;
    if (!Expect(api_.InitIdxForProcessExt(other_, lock.c_str(), 0, "SESSION", "PC1", "SESSION"), idxResOk,
                "second task")) {
      // Only the first task got registered, so only it is ended.
      api_.QuitIdxForProcess(task_);
      return;
    }
    Step("registered tasks " + std::to_string(task_) + " and " + std::to_string(other_) + ", active applications " +
         std::to_string(api_.GetAnzActiveApp(task_)));
    Work(data);
    Expect(api_.QuitIdxForProcess(other_), idxResOk, "end of the second task");
    Expect(api_.QuitIdxForProcess(task_), idxResOk, "end of the task");
    Step("tasks ended");
  }

  void Work(const std::string& data) {
    {
      std::ofstream def(folder_ + "/KUNDEN.def", std::ios::binary);
      def << Definition();
    }
    if (!Expect(api_.IdxCreate(task_, data.c_str()), idxResOk, "IdxCreate")) return;
    const int32_t file = api_.IdxOpen(task_, data.c_str());
    const int32_t theirs = api_.IdxOpen(other_, data.c_str());
    // A failed IdxOpen answers 0 or less. Both idents are put in the failure text.
    if (!Check(file > 0 && theirs > 0, "IdxOpen: " + std::to_string(file) + ", " + std::to_string(theirs))) return;
    Step("created KUNDEN.DAT from KUNDEN.def and opened it (idents " + std::to_string(file) + ", " +
         std::to_string(theirs) + ")");

    const std::vector<Customer> customers = Customers();
    for (const Customer& c : customers) {
      std::string r = Record(c);
      if (!Expect(api_.IdxWrite(task_, file, r.data()), idxResOk, "IdxWrite " + c.number)) return;
    }
    // customers[3] is K00004 again. Its main key is already there, so the write must answer
    // idxResWriteFailed and leave the count at 60.
    std::string dup = Record(customers[3]);
    Expect(api_.IdxWrite(task_, file, dup.data()), idxResWriteFailed, "a repeated customer number");
    Expect(api_.IdxGetRecCount(task_, file), kCustomers, "IdxGetRecCount");
    Step("wrote " + std::to_string(kCustomers) + " records; a repeated main key was refused");

    // Key 1 forwards and backwards.
    std::vector<std::string> numbers;
    for (const Customer& c : customers) numbers.push_back(c.number);
    // The numbers are zero-padded to a fixed width, so text order is numeric order: K00001 comes
    // before K00010.
    std::sort(numbers.begin(), numbers.end());
    Check(ReadAll(file, 1, true, nullptr) == numbers, "key 1 forwards");
    std::vector<std::string> backwards(numbers.rbegin(), numbers.rend());
    Check(ReadAll(file, 1, false, nullptr) == backwards, "key 1 backwards");
    // Key 2 (names, upper-cased order).
    std::vector<std::pair<std::string, std::string>> by_name;
    // The name is taken as the 20 padded bytes the record stores, not as the shorter name. Sorting
    // (upper-cased name, number) pairs breaks ties by customer number.
    for (const Customer& c : customers) by_name.emplace_back(Upper(Record(c).substr(6, 20)), c.number);
    std::sort(by_name.begin(), by_name.end());
    std::vector<std::string> name_order;
    for (const auto& [name, number] : by_name) name_order.push_back(number);
    Check(ReadAll(file, 2, true, nullptr) == name_order, "key 2 forwards");
    std::vector<std::string> name_back(name_order.rbegin(), name_order.rend());
    Check(ReadAll(file, 2, false, nullptr) == name_back, "key 2 backwards");
    Step("read all records by customer number and by name, forwards and backwards");

    // Only key 1 is filled in. IdxRead looks the record up by it and overwrites the whole buffer,
    // which must then equal K00007's full record.
    std::string probe = Record(Customer{"K00007", "", 0});
    Expect(api_.IdxRead(task_, file, probe.data()), idxResOk, "IdxRead K00007");
    Check(probe == Record(customers[6]), "the record read by its number");

    // A filter on the postal code, and the count of the same range.
    int32_t expected = 0;
    // The count the filter, the range and the key 3 reading must each give: the customers whose
    // postal code lies in 20000..39999.
    for (const Customer& c : customers) expected += c.zip >= 20000 && c.zip <= 39999;
    const std::string low = LE32(20000), high = LE32(39999);
    // The filter covers the 4 bytes at 26 as a numeric field between the stored forms of 20000 and
    // 39999.
    Expect(api_.IdxSetFilter(task_, file, 1, low.data(), high.data(), 26, 4, 'N'), idxResOk, "IdxSetFilter");
    std::vector<std::string> filtered;
    ReadAll(file, 1, true, &filtered);
    Expect(static_cast<int32_t>(filtered.size()), expected, "records through the filter");
    // Each record that passes the filter is checked on its own, besides the count.
    for (const std::string& r : filtered) Check(ZipOf(r) >= 20000 && ZipOf(r) <= 39999, "a filtered postal code");
    Expect(api_.IdxClearFilters(task_, file), idxResOk, "IdxClearFilters");
    // The lower bound is a whole record with only the postal code set, since key 3 lies at 26 in
    // it.
    std::string start = Record(Customer{"", "", 20000});
    Expect(api_.IdxGetRecCountInRange(task_, file, 3, start.data(), high.data()), expected, "IdxGetRecCountInRange");
    // The same range read by the postal code with the stored bytes as bounds.
    Expect(api_.IdxSetFilter(task_, file, 1, low.data(), high.data(), 26, 4, 'A'), idxResOk, "range on key 3");
    std::vector<std::string> ranged;
    // The walk starts at the record of postal code 20000 and reads key 3 forward, with the second
    // filter set.
    std::string buffer = start;
    Expect(api_.IdxStartGroeGleich(task_, file, buffer.data(), 3), idxResOk, "start of key 3");
    while (api_.IdxReadNext(task_, file, buffer.data()) == idxResOk) ranged.push_back(buffer);
    Expect(static_cast<int32_t>(ranged.size()), expected, "records of the range by postal code");
    Check(std::is_sorted(ranged.begin(), ranged.end(),
                         [](const std::string& a, const std::string& b) { return ZipOf(a) < ZipOf(b); }),
          "postal codes in numeric order");
    // The filter is cleared so that the lock steps below see no filter.
    api_.IdxClearFilters(task_, file);
    Step("filter on postal codes 20000..39999: " + std::to_string(filtered.size()) + " records, count of the range " +
         std::to_string(expected));

    // A record lock against the second task.
    std::string rec = Record(customers[6]);
    std::string theirs_rec = rec;
    // The two tasks lock K00007 through their own idents of the same file. The second is refused
    // while the first holds the lock and succeeds once it is released.
    Expect(api_.IdxLockRec(task_, file, rec.data()), idxResOk, "IdxLockRec");
    Expect(api_.IdxLockRec(other_, theirs, theirs_rec.data()), idxResLocked, "IdxLockRec of the second task");
    Expect(api_.IdxUnlockRec(task_, file, rec.data()), idxResOk, "IdxUnlockRec");
    Expect(api_.IdxLockRec(other_, theirs, theirs_rec.data()), idxResOk, "IdxLockRec after the unlock");
    Expect(api_.IdxUnlockRec(other_, theirs, theirs_rec.data()), idxResOk, "IdxUnlockRec of the second task");
    // Both locks are gone by now, so unlocking again must answer idxResNotFound.
    Expect(api_.IdxUnlockRec(task_, file, rec.data()), idxResNotFound, "IdxUnlockRec of a record not locked");
    Step("locked K00007, the second task was refused (-7) until it was unlocked");

    // Each task closes the ident it opened.
    Expect(api_.IdxClose(other_, theirs), idxResOk, "IdxClose");
    Expect(api_.IdxClose(task_, file), idxResOk, "IdxClose");
  }

  const EngineApi& api_;
  std::string folder_;
  int32_t task_;
  int32_t other_;
  SessionReport report_;
};

}  // namespace

// Binds each pointer by export name. The binder notes each name it could not find, and when any is
// missing, the first of them goes into *why.
bool EngineApi::Bind(void* module, std::string* why) {
  vornix32::ExportBinder bind(module);
  bind(InitIdxForProcessExt, "InitIdxForProcessExt");
  bind(QuitIdxForProcess, "QuitIdxForProcess");
  bind(IdxVorxSetDoMsgBoxLogSilent, "IdxVorxSetDoMsgBoxLogSilent");
  bind(IdxCreate, "IdxCreate");
  bind(IdxOpen, "IdxOpen");
  bind(IdxClose, "IdxClose");
  bind(IdxWrite, "IdxWrite");
  bind(IdxRead, "IdxRead");
  bind(IdxStartGroeGleich, "IdxStartGroeGleich");
  bind(IdxReadNext, "IdxReadNext");
  bind(IdxReadPrev, "IdxReadPrev");
  bind(IdxSetFilter, "IdxSetFilter");
  bind(IdxClearFilters, "IdxClearFilters");
  bind(IdxGetRecCount, "IdxGetRecCount");
  bind(IdxGetRecCountInRange, "IdxGetRecCountInRange");
  bind(IdxLockRec, "IdxLockRec");
  bind(IdxUnlockRec, "IdxUnlockRec");
  bind(GetAnzActiveApp, "GetAnzActiveApp");
  if (bind.Complete()) return true;
  if (why != nullptr) *why = "missing " + bind.Missing().front();
  return false;
}

// The Session is a temporary, so the api only has to live for this call.
SessionReport RunSession(const EngineApi& api, const std::string& folder, int32_t task) {
  return Session(api, folder, task).Run();
}

}  // namespace enginetest

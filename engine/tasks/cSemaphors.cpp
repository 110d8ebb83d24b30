/*
 * Keeps int32 counters in small files beside the task's lock file, shared by every process of the
 * installation. FileName turns a counter name into a path in the lock folder and refuses anything
 * that is not a plain file name. Read and Write then open the file, take the exclusive region lock
 * on bytes 0..9 (waiting kWait), and read or rewrite the value at offset 0. ReadNamed and AddNamed
 * run IsCallersCounter first, which turns away the engine's own files by name and by kind before
 * the plain Read or Write runs.
 */
#include "engine/tasks/cSemaphors.h"

#include "core/base/Exception.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineText.h"
#include "engine/data/LockFile.h"
#include "engine/io/MulDosFile.h"
#include "engine/io/cEngineWin32File.h"
#include "platform/file.h"
#include "platform/write_refusal.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.vorxsema"); }

// A counter file holds one int32 and nothing else.
constexpr int64_t kCounterSize = 4;

// Whether the file exists, and its size.
bool ExistingSize(const AnsiString& name, int64_t* size) {
  platform::FileAttributes attributes;
  if (!platform::GetFileAttributes(AnsiToUtf8(name), &attributes)) return false;
  *size = attributes.is_directory ? kCounterSize + 1 : attributes.size;
  return true;
}

}  // namespace

AnsiString LockFolderOf(const AnsiString& lock_file) {
  AnsiString dir;
  engine_text::SplitFileName(lock_file, &dir, nullptr, nullptr);
  return dir;
}

bool IsPlainFileName(AnsiStringView name) {
  // A separator or a drive would let the name leave the lock folder, and "." and ".." name a
  // folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':') return false;
  return true;
}

AnsiString cSemaphors::FileName(const AnsiString& lock_file, const AnsiString& name) {
  if (!IsPlainFileName(name)) return AnsiString();
  // LockFolderOf keeps the trailing separator, so plain concatenation gives the counter's path.
  return LockFolderOf(lock_file) + name;
}

int32_t cSemaphors::Read(const AnsiString& lock_file, const AnsiString& name) {
  const AnsiString file_name = FileName(lock_file, name);
  if (file_name.empty()) return -1;
  try {
    cEngineWin32File file;
    file.OpenRead(file_name, kWait);
    // Every reader and writer locks the same 10 bytes, so a read never sees a value half written;
    // any failure ends as -1, including a lock not had within kWait or a file shorter than 4
    // bytes.
    file.LockRegion(0, 10, kWait);
    int32_t value = file.ReadInt();
    file.Close();
    return value;
  } catch (...) {
    return -1;
  }
}

bool cSemaphors::Write(const AnsiString& lock_file, const AnsiString& name, int32_t value, bool set,
                       AnsiString* failure) {
  const AnsiString file_name = FileName(lock_file, name);
  if (file_name.empty()) {
    if (failure != nullptr) *failure = "kein Dateiname";
    return false;
  }
  try {
    cEngineWin32File file;
    file.OpenAlways(file_name, kWait);
    file.LockRegion(0, 10, kWait);
    int32_t old = 0;
    if (!set) {
      try {
        old = file.ReadInt();
      } catch (...) {
        old = 0;  // a new or short file counts as 0
      }
    }
    // ReadInt has moved the position past the value.
    file.SeekTo(0);
    // The sum is taken unsigned so it wraps instead of overflowing: old 2147483647 plus 1 stores
    // -2147483648.
    file.WriteInt(set ? value : static_cast<int32_t>(static_cast<uint32_t>(old) + static_cast<uint32_t>(value)));
    file.Close();
    return true;
  } catch (const std::exception& e) {
    if (failure != nullptr) {
      const std::string cause = platform::WriteRefusalCause(AnsiToUtf8(file_name));
      if (!cause.empty()) *failure = Utf8ToAnsi(cause);
      else if (const auto* own = dynamic_cast<const Exception*>(&e)) *failure = UnicodeToAnsi(own->Message());
      else *failure = Utf8ToAnsi(e.what());
    }
    return false;
  } catch (...) {
    if (failure != nullptr) *failure = "unbekannter Fehler";
    return false;
  }
}

bool cSemaphors::IsCallersCounter(const AnsiString& lock_file, const AnsiString& name, bool change) {
  const AnsiString file_name = FileName(lock_file, name);
  if (file_name.empty()) return false;
  const AnsiString upper = AnsiUpperCase(name);
  // Callers may read the application counter, but only the registrations change it.
  if (upper == "VORNIXS.APP") return !change;
  // The engine's own files, by their names...
  if (upper == "CURUSERS.LOK" || upper.ends_with(".LOK") || upper.ends_with(".ALK") || upper.ends_with(".IDX"))
    return false;
  AnsiString lock_base, lock_ext;
  engine_text::SplitFileName(lock_file, nullptr, &lock_base, &lock_ext);
  const AnsiString lock_name = AnsiUpperCase(lock_base + lock_ext);
  if (upper == lock_name || upper == AnsiUpperCase(engine_text::ChangeExt(lock_name, "ALK"))) return false;
  // ... and by what they are: a lock file in use, a file a task has open, a
  // data file with its index beside it.
  if (LockFile::IsTaskLockFile(file_name) || MulAnyTaskHasOpen(file_name)) return false;
  int64_t size = 0;
  if (ExistingSize(engine_text::ChangeExt(file_name, "IDX"), &size)) return false;
  // An existing file that is longer than a counter is something else.
  if (ExistingSize(file_name, &size) && size > kCounterSize) return false;
  return true;
}

int32_t cSemaphors::ReadNamed(const AnsiString& lock_file, const AnsiString& name) {
  if (!IsCallersCounter(lock_file, name, false)) {
    Log()->error("GetSemaphorVal: kein Zaehler - " + name);
    return -1;
  }
  return Read(lock_file, name);
}

bool cSemaphors::AddNamed(const AnsiString& lock_file, const AnsiString& name, int32_t delta) {
  if (!IsCallersCounter(lock_file, name, true)) {
    Log()->error("AddSemaphorVal: kein Zaehler - " + name);
    return false;
  }
  return Write(lock_file, name, delta, false);
}

#include "engine/tasks/cSemaphors.h"

#include "engine/base/EngineText.h"
#include "engine/io/cEngineWin32File.h"

AnsiString LockFolderOf(const AnsiString& lock_file) {
  AnsiString dir;
  engine_text::SplitFileName(lock_file, &dir, nullptr, nullptr);
  return dir;
}

bool IsPlainFileName(AnsiStringView name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':') return false;
  return true;
}

AnsiString cSemaphors::FileName(const AnsiString& lock_file, const AnsiString& name) {
  if (!IsPlainFileName(name)) return AnsiString();
  return LockFolderOf(lock_file) + name;
}

int32_t cSemaphors::Read(const AnsiString& lock_file, const AnsiString& name) {
  const AnsiString file_name = FileName(lock_file, name);
  if (file_name.empty()) return -1;
  try {
    cEngineWin32File file;
    file.OpenRead(file_name, kWait);
    file.LockRegion(0, 10, kWait);
    int32_t value = file.ReadInt();
    file.Close();
    return value;
  } catch (...) {
    return -1;
  }
}

bool cSemaphors::Write(const AnsiString& lock_file, const AnsiString& name, int32_t value, bool set) {
  const AnsiString file_name = FileName(lock_file, name);
  if (file_name.empty()) return false;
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
    file.SeekTo(0);
    file.WriteInt(set ? value : static_cast<int32_t>(static_cast<uint32_t>(old) + static_cast<uint32_t>(value)));
    file.Close();
    return true;
  } catch (...) {
    return false;
  }
}

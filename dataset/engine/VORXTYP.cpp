/*
 * Converts UTF-16 names to Windows-1252 for the engine's file calls and refuses any name that does
 * not convert exactly, answering with the failure code that call would give. It also adapts a few
 * calls to the dataset layer's own forms.
 */
#include "dataset/engine/VORXTYP.h"

#include <cstring>

#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"

namespace vorx {

namespace {

// The name as Windows-1252 text; false when it cannot be held exactly.
bool ToEngineName(const String& name, AnsiString* out) {
  // A zero inside the name would end the C string early, so the engine would get a shorter,
  // different name.
  if (name.find(u'\0') != String::npos) return false;
  // A conversion that had to replace characters, or that throws, refuses the name rather than hand
  // over a near match.
  bool lossy = false;
  try {
    *out = UnicodeToAnsi(name, &lossy);
  } catch (...) {
    return false;
  }
  return !lossy;
}

}  // namespace

int32_t IdxOpenStr(int32_t task, const String& name) {
  AnsiString text;
  if (!ToEngineName(name, &text)) return idxResOpenFailed;
  return vorx::IdxOpen(task, text.c_str());
}

int32_t IdxCreateStr(int32_t task, const String& name) {
  AnsiString text;
  if (!ToEngineName(name, &text)) return idxResCreateFailed;
  return vorx::IdxCreate(task, text.c_str());
}

int32_t InitIdxForProcessStr(int32_t task, const String& lockFile, int32_t network) {
  AnsiString text;
  if (!ToEngineName(lockFile, &text)) return idxResBadLockFile;
  return vorx::InitIdxForProcess(task, text.c_str(), network);
}

int32_t CreateTaskLockFileStr(int32_t task, const String& name) {
  AnsiString text;
  // 0 is the engine's "not done", so a refused name reads as a lock not taken or not freed.
  if (!ToEngineName(name, &text)) return 0;
  return vorx::CreateTaskLockFile(task, text.c_str());
}

int32_t FreeTaskLockFileStr(int32_t task, const String& name) {
  AnsiString text;
  if (!ToEngineName(name, &text)) return 0;
  return vorx::FreeTaskLockFile(task, text.c_str());
}

int32_t IdxLinkedOpenStr(int32_t task, const String& sharedName, const String& localName) {
  AnsiString shared;
  AnsiString local;
  if (!ToEngineName(sharedName, &shared) || !ToEngineName(localName, &local)) return idxResOpenFailed;
  return vorx::IdxLinkedOpen(task, shared.c_str(), local.c_str());
}

int32_t IdxBoostStartIfFlag(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey,
                            bool flag) {
  if (!flag) return idxResNotSupported;
  return vorx::IdxBoostStart(task, file, keyNo, startRecord, endKey);
}

int32_t IdxReadExtPrefetched(int32_t task, int32_t file, void* buffer, int32_t* position) {
  return vorx::IdxReadExt(task, file, buffer, position);
}

int32_t IdxStartBurstModeExt(int32_t task, int32_t file, int32_t mode, int32_t /*unused*/) {
  return vorx::IdxStartBurstMode(task, file, mode);
}

int32_t IdxGetVersionsInfoStub(char* buffer, int32_t size) {
  static const char kVersion[] = "v1";
  // "v1" with its zero takes three bytes, so size must be at least 3; a smaller buffer is left
  // untouched.
  if (buffer != nullptr && size > 2) std::memcpy(buffer, kVersion, sizeof kVersion);
  return 2;
}

}  // namespace vorx

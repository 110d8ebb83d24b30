// The real record engine for the patcher's tests: the engine library is
// loaded by path from the build tree's program folder into the module's
// entry table (as the patcher loads the engine beside itself), a task is
// registered with its lock file in a folder of the test, and that task
// becomes the record-file layer's engine handle. Everything is put back at
// the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "include/vornix32.h"
#include "platform/module.h"

namespace patchtest {

class PatchEngine {
 public:
  static constexpr int32_t kTask = 0x5A110033;

  // Registers kTask with "<lockFolder>/LOCK.DAT" (silent: no engine boxes).
  explicit PatchEngine(const std::string& lockFolder);
  ~PatchEngine();
  PatchEngine(const PatchEngine&) = delete;
  PatchEngine& operator=(const PatchEngine&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  // Puts another function into the entry table's slot of that name (a
  // stand-in for an engine that lacks the export or answers otherwise);
  // answers the address that was there.
  void* ReplaceEntry(std::string_view name, void* address);

  // Creates an engine file with the keys "pos,len,kind;..." through the
  // record-file layer (definition file deleted afterwards); answers the
  // engine's result.
  static int32_t CreateFile(const std::string& name, int32_t recLen, const std::string& keys, int32_t fileNo = 1,
                            int32_t version = 1, int32_t fileArt = 0);
  // Creates an engine file of 20-byte records (key 1 the bytes 0..3) with
  // one record per key: the key, and "t" and the key's last three
  // characters at 10..13 ("K001" -> "t001"). Answers "" or what failed.
  static std::string MakeKeyFile(const std::string& name, const std::vector<std::string>& keys, int32_t fileNo);

 private:
  std::string path_;
  int32_t previous_handle_ = 0;
  bool registered_ = false;
  bool ok_ = false;
  std::string error_;
};

// While it lives, the engine's IdxReWriteWrite of this process counts the
// records it writes and calls the action once, after the n-th; Reset starts
// the count anew with another action (none: nothing is called). One at a
// time; the engine's own entry is put back at the end.
class RecordRewriteHook {
 public:
  RecordRewriteHook(PatchEngine& engine, int n);
  ~RecordRewriteHook();
  RecordRewriteHook(const RecordRewriteHook&) = delete;
  RecordRewriteHook& operator=(const RecordRewriteHook&) = delete;

  void Reset(std::function<void()> action);

 private:
  PatchEngine& engine_;
  void* original_;
};

}  // namespace patchtest

// Helpers of the patcher's tests: a recorder of message boxes, patch files
// whose records are plain byte buffers, a program folder for the failure
// log, a recorder of progress reports and one of the patch logger's lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/Conversions.h"
#include "dataset/names/cNameServer.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/worker/PatchProgress.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/temp_dir.h"

namespace patchtest {

// Records message boxes while it lives, answering each with OK.
using BoxRecorder = qeltest::ScopedMessageBoxRecorder;

// A patch file whose record is a byte buffer (none when made without
// bytes); it has no record-file object, and its save copies answer
// `saveResult` and are counted.
class BufferPatchFile : public cPatchFile {
 public:
  BufferPatchFile() : has_record_(false) {}
  explicit BufferPatchFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), has_record_(true) {}
  explicit BufferPatchFile(const std::string& bytes) : BufferPatchFile(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}

  uint8_t* getBuffer() override { return has_record_ ? bytes_.data() : nullptr; }
  int32_t getRecLength() override { return static_cast<int32_t>(bytes_.size()); }
  DBMSClass* getDBFile() override { return nullptr; }
  std::unique_ptr<cPatchFile> getCloneWithName(const String&) override { return nullptr; }
  void setSkipIfInpFileDoesntExist(bool) override {}
  void setWorkSubPath(const String&, const String&) override {}
  void freeDBFile() override {}
  bool createSaveFile(const String& patchName, TQELPatchPathes saveType) override {
    saves.push_back(patchName + u":" + IntToString(saveType));
    return saveResult;
  }

  std::vector<uint8_t>& bytes() { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

  bool saveResult = true;
  std::vector<std::u16string> saves;

 private:
  std::vector<uint8_t> bytes_;
  bool has_record_;
};

// A temporary program folder: the current name server's executables folder
// for the life of the object (the failure log "patchfai.txt" lies there),
// with a platform root of its own.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // The lines of "patchfai.txt" (CR LF removed); empty when it is missing.
  std::vector<std::string> FailureLines() const;

 private:
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  cNameServer server_;
  cNameServer* previous_;
};

// Records the progress reports while it is the sink.
class ProgressRecorder : public IPatchProgress {
 public:
  ProgressRecorder();
  ~ProgressRecorder() override;

  void initPatches(int32_t count) override { calls.push_back("initPatches " + std::to_string(count)); }
  void incPatches() override { calls.push_back("incPatches"); }
  void initDirs(int32_t count) override { calls.push_back("initDirs " + std::to_string(count)); }
  void incDirs() override { calls.push_back("incDirs"); }
  void initFiles(int32_t count) override { calls.push_back("initFiles " + std::to_string(count)); }
  void incFiles() override { calls.push_back("incFiles"); }
  void initRecords(int32_t count) override { calls.push_back("initRecords " + std::to_string(count)); }
  void incRecord() override { calls.push_back("incRecord"); }
  void done() override { calls.push_back("done"); }

  std::vector<std::string> calls;

 private:
  IPatchProgress* previous_;
};

// Collects the lines of the patch logger ("qel.patchtool.patch") while it
// lives, each as "<level> <line>".
class PatchLogLines {
 public:
  PatchLogLines();
  ~PatchLogLines();
  PatchLogLines(const PatchLogLines&) = delete;
  PatchLogLines& operator=(const PatchLogLines&) = delete;

  const std::vector<std::u16string>& lines() const { return *lines_; }
  int Count(const std::u16string& piece) const;

 private:
  std::shared_ptr<std::vector<std::u16string>> lines_;
};

// The lines of a text ended by CR LF (the last one may lack it).
std::vector<std::string> CrLfLines(const std::string& bytes);

// Windows-1252 bytes of UTF-8 test text, and back.
std::string Ansi(const std::string& utf8);
std::string U8(const std::u16string& text);
std::u16string U16(const std::string& utf8);

}  // namespace patchtest

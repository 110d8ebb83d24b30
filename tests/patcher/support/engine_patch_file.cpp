/*
 * Implements the test patch file: each open swaps in a fresh record-file object, counts the
 * attempt and opens "<folder>/<name>", throwing after reporting the failure when it cannot be
 * opened. Clones keep the folder and skip flag, and a changed sub-path reopens the file.
 */
#include "tests/patcher/support/engine_patch_file.h"

#include <filesystem>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "patcher/report/PatchFailure.h"
#include "platform/win_error.h"

namespace patchtest {

EnginePatchFile::EnginePatchFile(std::string folder, std::string name, bool skipIfMissing)
    : folder_(std::move(folder)), name_(std::move(name)), skip_(skipIfMissing) {}

bool EnginePatchFile::open(const String& patchName) {
  db_ = std::make_unique<DBMSClass>();
  db_->SetExceptionFlag(true);
  ++opens_;
  // The object is created and counted before this check, so a skipped missing file still counts as
  // an open and leaves db_ non-null but unopened, which keeps setWorkSubPath from reopening on an
  // unchanged sub-path.
  if (skip_ && !std::filesystem::exists(fullName())) return false;
  if (!db_->Open(Utf8ToUnicode(fullName()))) {
    db_->TakeLastError();
    const String text = u"cPatchFile.openWorkFile: Kann Datei nicht öffnen: " + Utf8ToUnicode(fullName());
    ShowPatchFailure(patchName, text, platform::GetLastError());
    throw QEL_Exception(text);
  }
  return true;
}

std::unique_ptr<cPatchFile> EnginePatchFile::getCloneWithName(const String& name) {
  return std::make_unique<EnginePatchFile>(folder_, UnicodeToUtf8(name), skip_);
}

void EnginePatchFile::setWorkSubPath(const String& patchName, const String& subPath) {
  const bool changed = subPath != sub_path_;
  sub_path_ = subPath;
  if (changed || db_ == nullptr) open(patchName);
}

}  // namespace patchtest

/*
 * Turns a patch file's set name into a list of names under its sub path and keeps the current
 * index into that list. The list is built lazily: reset marks it unloaded, and the first accessor
 * that needs it calls load, which either keeps the set name as its only entry or expands the
 * wildcard by a file search. A path type of appLikeInputFile takes its full name from the current
 * input file instead of its own list. setWorkSubPath and setFileName pass each change on to the
 * owning file and, when that owner is the current input file, to the outputs that follow it.
 */
#include "patcher/files/cPatchFileNames.h"

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchPathes.h"
#include "patcher/replacement/LeftReplacements.h"
#include "platform/file.h"

namespace {

bool HasWildcards(const String& name) { return name.find_first_of(u"?*") != String::npos; }

}  // namespace

cPatchFileNames::cPatchFileNames(cPatchFile* owner, TQELPatchPathes pathType, const String& setFileName)
    : FPatchFile(owner),
      FPathType(pathType),
      FSetFileName(setFileName),
      FSubPath(cQELPatchPathes::getSubPath(pathType)) {}

cPatchFileNames::cPatchFileNames(cPatchFile* owner, const cPatchFileNames& source)
    : FPatchFile(owner),
      FPathType(source.FPathType),
      FSetFileName(source.FSetFileName),
      FSubPath(source.FSubPath),
      FFileNames(source.FFileNames),
      FFileNameLoaded(source.FFileNameLoaded),
      FFileNameIdx(source.FFileNameIdx) {}

// After a reset the index is -1 and the list is unloaded; the next load sets the index to 0, so a
// reset file starts again at its first name.
void cPatchFileNames::reset() {
  FFileNames.clear();
  FFileNameLoaded = false;
  FFileNameIdx = -1;
}

void cPatchFileNames::load() {
  FFileNames.clear();
  FFileNameLoaded = true;
  FFileNameIdx = 0;
  if (!HasWildcards(FSetFileName)) {
    FFileNames.push_back(FSetFileName);
    return;
  }
  const String pattern = cQELPatchPathes::makeFullName(FPathType, FSetFileName, FSubPath);
  // A match keeps the folder the pattern names ("C:\\DATEN\\AR*.DAT" lists
  // "C:\\DATEN\\ART.DAT"), so that its full name lies where the pattern
  // looked, for every path type.
  const String folder = ExtractFilePath(FSetFileName);
  // A file a killed run left half replaced is listed under its own name.
  FinishLeftReplacements(ExtractFilePath(pattern), String());
  std::vector<platform::FindData> found;
  // If the search fails, the list stays empty and GetfileName answers empty text, so
  // setWorkSubPath frees the record file instead of opening one.
  if (!platform::FindFiles(UnicodeToUtf8(pattern), &found)) return;
  for (const platform::FindData& entry : found)
    if (!entry.attributes.is_directory) FFileNames.push_back(folder + Utf8ToUnicode(entry.name));
}

const std::vector<String>& cPatchFileNames::fileNames() {
  if (!FFileNameLoaded) load();
  return FFileNames;
}

String cPatchFileNames::GetfileName() {
  if (!FFileNameLoaded) load();
  if (FFileNameIdx < 0 || FFileNameIdx >= static_cast<int32_t>(FFileNames.size())) return String();
  return FFileNames[static_cast<size_t>(FFileNameIdx)];
}

String cPatchFileNames::makeFullFileName() {
  if (FPathType == appLikeInputFile) {
    cPatchFile* input = cPatchFile::currentInputFile();
    // Each of these cases would make the call come back to this same function with nothing to end
    // it, so they answer the placeholder name instead.
    if (input == nullptr || &input->GetfileNames() == this || input->GetfileNames().FPathType == appLikeInputFile)
      return kUnknownInputFile;
    return input->GetfileNames().makeFullFileName();
  }
  return cQELPatchPathes::makeFullName(FPathType, GetfileName(), FSubPath);
}

void cPatchFileNames::incWorkFile(bool useLastIfNone) {
  if (!FFileNameLoaded) load();
  ++FFileNameIdx;
  const int32_t count = static_cast<int32_t>(FFileNames.size());
  // Example: with two names and index 1, the index becomes 2; with useLastIfNone it goes back to
  // 1, otherwise GetfileName answers empty text. With an empty list the index just keeps rising.
  if (useLastIfNone && FFileNameIdx >= count && count > 0) FFileNameIdx = count - 1;
}

String cPatchFileNames::makeSaveDirName(TQELPatchPathes savePathType) {
  String full;
  if (savePathType == appLikeInputFile) {
    cPatchFile* input = cPatchFile::currentInputFile();
    full = input != nullptr ? input->GetfileNames().makeFullFileName() : String();
  } else {
    full = cQELPatchPathes::makeFullName(savePathType, GetfileName(), FSubPath);
  }
  const String folder = ExtractFilePath(full);
  return folder.empty() ? String() : folder + u"PATCHSAVE";
}

void cPatchFileNames::getFileNamesOfSubPath(const String& subPath, std::vector<String>& list) {
  if (subPath != FSubPath) {
    reset();
    FSubPath = subPath;
  }
  if (!FFileNameLoaded) load();
  // makeFullFileName reads the shared index, so the loop steps FFileNameIdx itself; afterwards it
  // equals the list size until the next reset.
  for (FFileNameIdx = 0; FFileNameIdx < static_cast<int32_t>(FFileNames.size()); ++FFileNameIdx)
    list.push_back(LowerCase(makeFullFileName()));
}

void cPatchFileNames::setWorkSubPath(const String& patchName, const String& subPath, bool open) {
  if (subPath != FSubPath) {
    reset();
    open = true;
  }
  FSubPath = subPath;
  auto reopen = [&](cPatchFile* file) {
    // If opening is not forced and the file already has a record file, it is left as it is.
    if (!open && file->getDBFile() != nullptr) return;
    if (!GetfileName().empty())
      file->openWorkFile(patchName);
    else
      file->freeDBFile();
  };
  reopen(FPatchFile);
  if (FPatchFile != nullptr && FPatchFile == cPatchFile::currentInputFile()) {
    // The loop runs over a copy of the list, so it stays valid even if reopening a file changes
    // the registered list.
    const std::vector<cPatchFile*> followers = cPatchFile::likeInputFiles();
    for (cPatchFile* follower : followers) reopen(follower);
  }
}

void cPatchFileNames::setFileName(const String& name) {
  // If the name is the same, the early return keeps the list, the index and any cached field list.
  if (name == FSetFileName) return;
  FSetFileName = name;
  reset();
  if (FPatchFile == nullptr) return;
  FPatchFile->fileChanged();
  if (FPatchFile == cPatchFile::currentInputFile())
    for (cPatchFile* follower : cPatchFile::likeInputFiles()) follower->fileChanged();
}

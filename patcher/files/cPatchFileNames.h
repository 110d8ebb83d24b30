// The file names of one patch file: the name as the script sets it, the
// sub path (tariff year, tenant or catalogue folder) it is resolved in, the
// list of names it stands for there, and the current one.
//
// A set name holding "?" or "*" lists every regular file that matches its
// full name (case-insensitive, by name), each by its bare name behind the
// folder part of the set name (so a pattern that names a folder keeps it);
// what killed runs left half replaced in that folder is resolved first
// (patcher/replacement/LeftReplacements.h). Any other set name lists itself. The list is made on first use after a change of
// set name or sub path; the index then starts at the first entry.
//
// A patch file of path type appLikeInputFile has no names of its own: it
// designates the current input file's current file (cPatchFile).
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"

class cPatchFile;

class cPatchFileNames {
 public:
  // The first sub path is that of the path type (cQELPatchPathes::getSubPath).
  cPatchFileNames(cPatchFile* owner, TQELPatchPathes pathType, const String& setFileName);

  // A copy for a clone: same path type, set name, sub path and index.
  cPatchFileNames(cPatchFile* owner, const cPatchFileNames& source);

  TQELPatchPathes pathType() const { return FPathType; }
  const String& getSetFileName() const { return FSetFileName; }
  const String& subPath() const { return FSubPath; }
  int32_t fileNameIdx() const { return FFileNameIdx; }
  // The listed names (loaded on demand).
  const std::vector<String>& fileNames();

  // The current name (the list loaded when needed); empty text when the
  // index lies outside the list.
  String GetfileName();
  // The full name of the current name by path type; for appLikeInputFile the
  // current input file's full name, "%UNKNOWN INPUT FILE%" without one.
  String makeFullFileName();
  // Index + 1; with useLastIfNone an index beyond the list stays on the last
  // entry.
  void incWorkFile(bool useLastIfNone);
  // The folder "PATCHSAVE" in the folder of the current name by the save
  // path type (with this file's sub path); empty when that folder is empty.
  String makeSaveDirName(TQELPatchPathes savePathType);
  // Switches to the sub path, then adds the lower-case full name of every
  // listed name, leaving the index behind the last.
  void getFileNamesOfSubPath(const String& subPath, std::vector<String>& list);
  // A different sub path resets the list and forces opening. The owning file
  // is opened again when forced or when it has no record file: by its
  // openWorkFile when the current name is not empty, else its record file is
  // freed. When the owner is the current input file, each output file that
  // follows it is opened (or freed) the same way.
  void setWorkSubPath(const String& patchName, const String& subPath, bool open);
  // A different name resets the list and tells the owner (and, when it is
  // the current input file, every output that follows it) fileChanged.
  void setFileName(const String& name);

  static constexpr char16_t kUnknownInputFile[] = u"%UNKNOWN INPUT FILE%";

 private:
  void reset();
  void load();

  cPatchFile* FPatchFile;
  TQELPatchPathes FPathType;
  String FSetFileName;
  String FSubPath;
  std::vector<String> FFileNames;
  bool FFileNameLoaded = false;
  int32_t FFileNameIdx = -1;
};

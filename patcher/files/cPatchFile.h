// A patch file: one input or output file of a patch item. It knows its names
// (cPatchFileNames: set name, path type, sub path, wildcard matches), opens
// the current one through a record-file object of its kind and reads and
// writes its records.
//
//   cQELPatchDB        aftDB   an engine file (DBMSClass)
//   cQELPatchFixedLen  aftBin  a sequential file of fixed-length records
//                              (DataFileObj with the script's record length)
//   cQELPatchTextFile  aftText a text file, one record per line (TextFileObj)
//
// Process-wide: the current input file (the input file created last; none
// once it is freed) and the output files of path type appLikeInputFile,
// which designate the current input's current file: they take their names
// from it and are opened again whenever it opens another file. A clone
// (the second file of actions 5 and 8, the temporary file of action 10)
// never becomes the current input file.
//
// Opening (openWorkFile) replaces the record-file object, with its
// exception flag on. First the notes that killed runs left in the file's
// folder are resolved (patcher/replacement/LeftReplacements.h); a file whose
// replacement a living run is making, or that cannot be finished, raises
// EQELPatch ("Die Ersetzung von <full name> ist nicht abgeschlossen"), so an
// item never passes over a file that is only half replaced. An input file, or an output that follows the input,
// whose skip flag is set and whose file does not exist is not opened and
// answers false without a report. Any other failed open is reported
// ("cPatchFile.openWorkFile: Kann Datei nicht öffnen: <full name>" in
// "patchfai.txt" and the box, a warning in the patch logger) and raises
// QEL_Exception with the same text. An input starts burst mode, an output
// the command queue. A failed record write is reported ("writeRec failed:
// FALSE") and raises "Fatal error on write in cPatchFile.writeRec.
// Filename = <full name>".
//
// The actions reach the current record through getBuffer and getRecLength
// and the record-file object through getDBFile; what the actions call is
// virtual, so that tests of the actions can put stand-ins in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/DateUtils.h"
#include "core/text/text.h"
#include "patcher/files/cPatchFileNames.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/PatchTypes.h"

class TQELFlds;

class cPatchFile {
 public:
  // An unnamed output of path type appAbsPath without record-file object
  // (for stand-ins of tests).
  cPatchFile();
  cPatchFile(bool isInputFile, bool skipIfInpFileDoesntExist, TQELPatchPathes pathType, const String& setFileName);
  virtual ~cPatchFile();
  cPatchFile(const cPatchFile&) = delete;
  cPatchFile& operator=(const cPatchFile&) = delete;

  // The patch file of a kind: aftDB, aftBin (with the record length),
  // aftText. Another kind raises EQELPatch "Unbekannte Dateiart <kind> in
  // <name>,<path type>,<kind>,<record length>", so an item with such a file
  // does not start.
  static std::unique_ptr<cPatchFile> getInstance(bool isInputFile, bool skipIfInpFileDoesntExist, int32_t recLen,
                                                 int32_t fileKind, TQELPatchPathes pathType, const String& name);

  // The current input file; nullptr when none.
  static cPatchFile* currentInputFile();
  // The output files that follow the input (path type appLikeInputFile).
  static const std::vector<cPatchFile*>& likeInputFiles();

  // ---- The operations of the kinds ----

  // The file's name changed (cQELPatchDB drops its field list).
  virtual void fileChanged() {}
  // The record layout of the file; nullptr when it has none.
  virtual TQELFlds* getFields() { return nullptr; }
  // A new record-file object of the kind (the base makes none).
  virtual std::unique_ptr<DBMSClass> newDBFile() { return nullptr; }
  // Backup copies into "PATCHSAVE" (cPatchFileSave.cpp); false after a
  // report.
  virtual bool createSaveFile(const String& patchName, TQELPatchPathes savePathType);
  // " (" and the names of the fields overlapping pos .. pos+len-1, separated
  // by ", ", then ")"; empty when none (the base has no fields).
  virtual String getFieldName(int32_t pos, int32_t len);
  // A copy of the kind (names, path type, flags, sub path; no record file).
  virtual std::unique_ptr<cPatchFile> getClone() { return nullptr; }
  // A clone whose set name is the name joined to the folder part of the
  // current file name (the name alone when that has no folder part).
  virtual std::unique_ptr<cPatchFile> getCloneWithName(const String& name);
  // The same clone as a file that is written (an output: opening it starts
  // the command queue, not burst mode).
  std::unique_ptr<cPatchFile> getOutputCloneWithName(const String& name);

  // ---- Names and opening ----

  // The names: for an output that follows the input, the input's names.
  cPatchFileNames& GetfileNames();
  String makeFullFileName() { return GetfileNames().makeFullFileName(); }
  bool openWorkFile(const String& patchName);
  // setWorkSubPath with opening forced (not for an output that follows the
  // input); whether the record file is open.
  bool initWorkFile(const String& patchName, const String& subPath);
  // The names advance (not for an output that follows the input); the next
  // name is opened when there is one; false otherwise.
  bool incWorkFile(const String& patchName, bool useLastIfNone);
  void setSetFileName(const String& name);
  // Switches to the sub path; the file is opened there when the sub path
  // changed or it has no record-file object (cPatchFileNames).
  virtual void setWorkSubPath(const String& patchName, const String& subPath);
  // Closes and frees the record-file object; a failure of the close (a
  // buffer that cannot be written) raises.
  virtual void freeDBFile();

  // ---- Records ----

  // ReadFirst / ReadNext of the record file; whether no error was taken.
  // The result taken is kept (lastReadResult; 0 after a record was read,
  // -3 without record file).
  bool readFirst();
  bool readNext();
  int32_t lastReadResult() const { return FLastReadResult; }
  // Whether a read result only says that no further record exists (the end
  // of an engine walk or range, of a text or of a sequential file).
  static bool isEndOfRecords(int32_t result);
  // The record count of the current work file (0 without one).
  int32_t getRecCount();
  void writeRec(const String& patchName);
  virtual uint8_t* getBuffer();
  virtual int32_t getRecLength();
  // The source's record into this one (the smaller length).
  void copyBuffer(cPatchFile& source);

  // The record-file object of the current work file; nullptr when none.
  virtual DBMSClass* getDBFile() { return FDBFile.get(); }
  bool isInputFile() const { return FIsInputFile; }
  bool skipIfInpFileDoesntExist() const { return FSkipIfInpFileDoesntExist; }
  virtual void setSkipIfInpFileDoesntExist(bool value) { FSkipIfInpFileDoesntExist = value; }
  TQELPatchPathes orgPathType() const { return static_cast<TQELPatchPathes>(FOrgPathType); }
  bool followsInput() const { return !FIsInputFile && orgPathType() == appLikeInputFile; }

  // The clock of the save copies' time stamps (tests pin it); an empty
  // function restores the local time. Answers the previous one.
  using SaveClock = std::function<TDateTime()>;
  static SaveClock SetSaveClock(SaveClock clock);

 protected:
  struct CloneOf {
    const cPatchFile& source;
  };
  // A clone: names, path type, flags and sub path of the source.
  explicit cPatchFile(CloneOf clone);

 private:
  void registerFile();

  std::unique_ptr<cPatchFileNames> FFileNames;
  uint8_t FOrgPathType;
  bool FIsInputFile;
  bool FSkipIfInpFileDoesntExist;
  std::unique_ptr<DBMSClass> FDBFile;
  int32_t FLastReadResult = 0;
};

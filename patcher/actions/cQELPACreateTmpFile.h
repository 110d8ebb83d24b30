// Action 10: a temporary engine file for the records of each work file.
//
// "10,before,after,recLen,fileNo,fileType,version,k,(pos,len,kind) x k,name"
//
//   before   TTmpFileActionBefore: tfabSetAsDestFile makes the temporary
//            file the output of the records
//   after    TTmpFileActionAfter: tfaaRename replaces the input file by it,
//            tfaaErase erases it, tfaaNone keeps it until the run ends
//   recLen, fileNo (0: the input file's number), fileType (TTmpFileTypen),
//   version: the new file's description; a record length the engine
//            cannot take for that kind (PatchTypes.h) is a script error
//            ("Satzlänge außerhalb <min> bis 65535: <action>")
//   k        number of keys, 0 to 60 (a script error otherwise), then k
//            triples of position, length and key kind (0, 1 or 2)
//   name     the temporary file's name (not quotable); empty: a free name
//            in the input file's folder
//
// Per work file (whose records are to run):
//
//   beforePatch  releases a temporary file left from the previous work file
//                (erased unless the after-action is tfaaNone), then creates
//                the new one: the name joined to the input file's folder,
//                or the first free numbered name there
//                (cPatchTempFiles::freeName); keys, record length, version,
//                kind and file number (the input's when 0) from the script.
//                The file is registered for erasing when it was created, or
//                when no file of its name existed before. Created, it is
//                opened as a clone of the input; not created, the failure
//                is reported ("Fehler beim Erzeugen der Temporären Datei
//                <name>") and ends the run: nothing of the item is done,
//                so it is not recorded and runs again at the next start.
//                A free numbered name is reserved with its note before the
//                engine makes the file; right after, the data file and index
//                under it must be plain files of a single name that belong
//                to whom the note belongs (this run's files; a member of a
//                shared folder cannot give his own to another user), and
//                are known by their identity from then on: the engine opens
//                the file only while its names still hold them, and the
//                replacement moves in only those files. Something else
//                under the reserved name (a link, a file another user put
//                there) refuses the item: "Temporäre Datei ist nicht die
//                angelegte Datei: <name>" is reported and ends the run, the
//                item is not recorded and runs again at the next start.
//   patchRecord  at the first record after a creation, with
//                tfabSetAsDestFile, the temporary file takes the worker's
//                output's place, so the following actions write into it.
//   afterPatch   the output swapped back, the temporary file closed; then
//                tfaaRename replaces the input file by it (four renames
//                with undo, patcher/replacement/TempFileReplacement.h; a
//                replacement that failed, reported and undone, ends the run
//                with "Datei kann nicht ersetzt werden: <input>" and the
//                item is not recorded), tfaaErase
//                erases it, tfaaNone keeps it until the run ends. When the
//                records of the work file did not run (an action after this
//                one excluded it), the input is never replaced by the
//                unfilled file: with tfaaRename the file is erased instead.
//                The replacement is the item's last step when this is the
//                item's last replacing action (setLastReplacement, set by
//                the item) and the work file its last
//                (cPatchFileWorker::isLastWorkFile); its note says so, so
//                that a run that finishes it after a kill records the item.
//   cleanUpPatch a work file that failed while the temporary file stood in
//                for the output gets its own output back, and the temporary
//                file is closed (the run's end erases it).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"
#include "platform/ipc/file_identity.h"
#include "platform/shared_folder.h"

class cPatchFile;

struct cQELPATmpFileKey {
  int32_t pos = 0;
  int32_t len = 0;
  int32_t keyArt = 0;
};

class cQELPACreateTmpFile : public cQELPatchAction {
 public:
  explicit cQELPACreateTmpFile(cPatchTokenReader& reader);
  ~cQELPACreateTmpFile() override;

  bool beforePatch(cPatchFileWorker& worker, bool& doThisPatch) override;
  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;
  bool afterPatch(cPatchFileWorker& worker, bool failed) override;
  bool cleanUpPatch(cPatchFileWorker& worker, bool failed) override;

  TTmpFileActionBefore actionBefore() const { return FActionBefore; }
  TTmpFileActionAfter actionAfter() const { return FActionAfter; }
  int32_t recLen() const { return FRecLen; }
  int32_t fileNummer() const { return FFileNummer; }
  TTmpFileTypen fileType() const { return FFileType; }
  int32_t version() const { return FVersion; }
  int32_t keyCount() const { return FKeyCount; }
  const cQELPATmpFileKey& key(int32_t index) const { return FKeys.at(static_cast<size_t>(index)); }
  const String& tempCreateName() const { return FTempCreateName; }
  // Whether the action replaces its input (after-action tfaaRename).
  bool replacesInput() const { return FActionAfter == tfaaRename; }
  // Marks the item's last replacing action (above).
  void setLastReplacement(bool last) { FLastReplacement = last; }
  // The current temporary file's full name (empty when none).
  const String& tempFileName() const { return FTempFileName; }

 protected:
  TTmpFileActionBefore FActionBefore;
  TTmpFileActionAfter FActionAfter;
  int32_t FRecLen;
  int32_t FFileNummer;
  TTmpFileTypen FFileType;
  int32_t FVersion;
  int32_t FKeyCount;
  std::array<cQELPATmpFileKey, kMaxTempFileKeys> FKeys{};
  String FTempCreateName;
  // The current temporary file: its full name (empty when none), its patch
  // file, and whether the first record after its creation is still to come.
  String FTempFileName;
  std::unique_ptr<cPatchFile> FTempFile;
  bool FFirstPatch = false;
  // Whether FTempFile holds the item's own output (the temporary file
  // stands in for it).
  bool FSwapped = false;
  // Whether no later action of the item replaces its input.
  bool FLastReplacement = false;
  // The current temporary file's folder and its files as made (when this
  // run reserved its name), for the checks and moves above.
  platform::SharedFolder FFolder;
  platform::FileIdentity FMadeDat;
  platform::FileIdentity FMadeIdx;
  bool FMadeKnown = false;

 private:
  void releaseTempFile();
  bool createTempFile(cPatchFileWorker& worker, const String& name);
  // Knows the files just made under the reserved name (above), FFolder
  // open; false when they are not this run's.
  bool knowMadeFiles(const String& name);
  bool madeFilesInPlace(const String& name) const;
  // Reports the refusal and ends the run with it.
  [[noreturn]] void refuse(cPatchFileWorker& worker, const String& name, uint32_t error);
  void swapBack(cPatchFileWorker& worker);
  void replaceInputFile(cPatchFileWorker& worker);
};

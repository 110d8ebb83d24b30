// One action of the setup queue (unit ClsQELSetupActionList): the name is the
// file or folder it works on; FDoOnError lets it run even after an earlier
// action of the queue failed.
//
//   cSetupCreateDir  creates the folder with its missing parents (by the
//                    folder toolkit's walk: a link on the way is followed
//                    only when it is root's or its folder owner's; each
//                    folder made with the rights of the folder it is made
//                    in, the installation user's for root in a shared one)
//   cSetupEraseDir   removes the folder (only an empty one), or the symbolic
//                    link to a folder at its place (never what the link
//                    points to); a missing folder is success
//   cSetupEraseFile  deletes the file (a link itself, never its target); a
//                    missing file is success
// An erase never follows a link out of the folder it cleans: FBelow is that
// folder (for a folder clean-up, the folder above the one cleaned; by
// default the erased entry's own folder; reached by the folder toolkit's
// walk, and for root in a folder others may write the removal takes the
// installation user's rights), and a link on the way from it to
// the entry stops the erase, which then touches nothing and counts as
// success (the entry is not in the folder cleaned; logged as a warning).
//   cSetupCopyFile   copies the file into FDestDir (the target keeps the
//                    source's name) when FCopyArt and the comparison by
//                    FVersCompArt say so (SetupActionTypes.h); an existing
//                    target is replaced; a read-only one (or a folder)
//                    answers arFailedDestReadOnly
// A copy never reads or writes through a link a user planted, since the
// setup runs as root in folders that users may write. The source is opened
// first through its folder (platform/shared_folder.h): a link that is not
// root's or the folder owner's fails the copy (681), a FIFO, device or
// folder too (1920), before its version is read; the version is read from
// the file opened, never by its name again (the target's through its
// folder as well: a link not trusted, a FIFO or device there is not read).
// The content goes into a
// new file beside the target, which is renamed over it
// (platform::CopyOpenFileBelow; a link at the target is replaced, not
// followed), and no link is followed below FBelow, the folder the copy was
// given (by default FDestDir itself; the header copy gives the data
// folder): a link on the way fails the copy (681). In a target folder
// others may write, root takes those steps with the installation user's
// rights. A cSetupCreateDir with FBelow makes its folders below it the same
// way.
//
// doAction runs the action; a failure shows a box owned by the installer's
// window, with the information icon and the text
//   "Classname: <class>\r\nResult: <n>\r\nLastErr: <Windows error>\r\nName: <action text>"
// (the action text of a copy is "<source>=><destination folder>"; paths in
// their native form, or as the script gave them when they do not resolve).
#pragma once

#include "core/lists/cNamedList.h"
#include "installer/actions/SetupActionTypes.h"
#include "platform/file.h"

namespace tarnwick {

class cSetupAction : public cNamedListEle {
 public:
  cSetupAction(String name, bool doOnError) : cNamedListEle(std::move(name)), FDoOnError(doOnError) {}

  // Performs the action.
  virtual TActionResult execute() = 0;
  // The text for messages: the name.
  virtual String getActionText() const;
  // The class name the failure box shows.
  virtual const char16_t* className() const = 0;

  // execute, and the failure box (see above); an exception inside execute is
  // logged and counts as arFailed.
  TActionResult doAction();

  bool DoOnError() const { return FDoOnError; }

 protected:
  bool FDoOnError;
};

class cSetupCreateDir : public cSetupAction {
 public:
  // below: the folder from which no link is followed (empty: the folder is
  // made as any path is reached, links included).
  cSetupCreateDir(String dir, bool doOnError, String below = String())
      : cSetupAction(std::move(dir), doOnError), FBelow(std::move(below)) {}
  TActionResult execute() override;
  const char16_t* className() const override { return u"cSetupCreateDir"; }

 private:
  String FBelow;
};

class cSetupEraseDir : public cSetupAction {
 public:
  // below: the folder from which no link is followed (empty: the folder
  // that holds this one).
  cSetupEraseDir(String dir, bool doOnError, String below = String())
      : cSetupAction(std::move(dir), doOnError), FBelow(std::move(below)) {}
  TActionResult execute() override;
  const char16_t* className() const override { return u"cSetupEraseDir"; }

 private:
  String FBelow;
};

class cSetupEraseFile : public cSetupAction {
 public:
  // below: as for cSetupEraseDir (empty: the file's own folder).
  cSetupEraseFile(String file, bool doOnError, String below = String())
      : cSetupAction(std::move(file), doOnError), FBelow(std::move(below)) {}
  TActionResult execute() override;
  const char16_t* className() const override { return u"cSetupEraseFile"; }

 private:
  String FBelow;
};

class cSetupCopyFile : public cSetupAction {
 public:
  // below: as for cSetupCreateDir (empty: destDir itself).
  cSetupCopyFile(String file, bool doOnError, uint8_t copyArt, uint8_t versCompArt, String destDir,
                 String below = String())
      : cSetupAction(std::move(file), doOnError), FCopyArt(copyArt), FVersCompArt(versCompArt),
        FDestDir(std::move(destDir)), FBelow(std::move(below)) {}
  TActionResult execute() override;
  String getActionText() const override;
  const char16_t* className() const override { return u"cSetupCopyFile"; }

  // The target: the destination folder joined with the source's file name.
  String targetName() const;

 private:
  // The source (read through its handle) against the existing target (1
  // when the target is missing).
  int compareWithTarget(platform::FileHandle source, const String& target, bool targetExists) const;
  // The copy (when the comparison says so) from the source opened.
  TActionResult copyFrom(platform::FileHandle source);

  uint8_t FCopyArt;
  uint8_t FVersCompArt;
  String FDestDir;
  String FBelow;
};

}  // namespace tarnwick

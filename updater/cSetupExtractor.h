// The updater's work: waits for the menu to let go of its program file,
// unpacks the update package over the menu's folder and deletes the package.
//
// The menu holds its own program file for its whole run (read access, read
// sharing only); the updater's attempt to open that file for reading and
// writing without sharing fails meanwhile. The updater tries every 100 ms
// for up to 2000 ms; when the menu has not let go by then it shows "Cannot
// write to menu.exe" and goes on all the same (the program file is then
// refused like any other file still held). A menu folder without a program
// file holds nothing to wait for.
//
// Unpacking never leaves a mix of old and new files through a damaged
// package: every item is first staged (its data CRC-checked) in a temporary
// file beside its target, and only when the whole package read soundly are
// the staged files renamed over their targets, one by one, each respecting
// the share modes of whoever holds the target (platform/staged_file.h). A
// package that cannot be opened, or whose data turns out damaged, shows
// "Cannot open zipFileName <path>" and replaces nothing. An item that cannot
// be written (its name leaves the folder or is a link, its target is a
// folder or still held, its folder cannot be made) shows "Cannot extract file
// <index> to <target>" with the package as caption; the other items are
// replaced. The package is deleted after every attempt to unpack it.
//
// Before its own update the updater finishes (or undoes) an earlier one of
// destDir that was interrupted (destDir's journal in the package's folder,
// updater/update_journal.h, within the "MaxPackageSize" of destDir's
// "menu.ini"); the journals of other folders there are left alone. A
// journal set aside shows its message in a box, and the update goes on. An
// earlier update that cannot be finished now (a file of it still in use)
// shows its message and " Das Paket <path> wurde nicht entpackt und bleibt
// liegen." in one box: nothing of this package is unpacked or deleted, so
// that the earlier update is never mixed with a later one.
//
// Messages (no caption unless named, information icon unless named; paths
// are native, as the platform resolves them):
//   "Cannot write to menu.exe" (OK button, no icon)
//   "Tolvane.exe runas <zipFileName> <pathToBrellock>"  (zipFile or destDir empty: nothing unpacked or deleted)
//   "ZipFile <path> not found!"                          (nothing unpacked or deleted)
//   "Cannot extract file <index> to <target>"            (caption: the package path)
//   "Cannot open zipFileName <path>"
//
// The menu's restart: the file "MENU.EXE" (its platform name) in destDir,
// with destDir as working folder and the parameters the menu handed over in
// "embedded" (one encoded parameter text), in order, every "doUpdate" pair
// removed and "doUpdate=0" appended, so the restarted menu does not update
// again. The restart is tried also when nothing was unpacked.
#pragma once

#include <string>
#include <vector>

#include "core/text/text.h"

class cSetupExtractor {
 public:
  // Reads "zipFile" and "destDir" from the process's command line.
  static void extractZipFile();
  // Paths in Windows or native form; destDir without a trailing separator.
  static void extractZipFile(const String& zipFile, const String& destDir);

  // The wait for the menu's program file in destDir; false when the menu
  // still held it after 2000 ms (scaled clock).
  static bool waitForMenu(const String& destDir);

  // The restarted menu's arguments for the "embedded" text (see above).
  static std::vector<std::string> menuRestartArguments(const String& embedded);
  // Starts the menu (see above) and does not wait; false when it could not
  // be started.
  static bool restartMenu(const String& destDir, const String& embedded);
};

// The menu's self-update, run once at start before anything else.
//
// The update folder "Kelmor" lies under the program folder as the data
// loader sees it (on the server for HTTPS and FTP, in the program folder for
// the local sources) and holds "FILELIST.TXT" (line 2: the package's file
// name before "=", its size, and last the version of the menu it carries) and
// the package, a ZIP archive holding the updater "Tolvane.exe" (any folder,
// any case; also under its platform name "Tolvane") and the menu's new files.
//
// checkForUpdate:
//   1. nothing when "doUpdate" is "0", or "vorschlagCheck" is "1" (the
//      suggestion mode answers its caller with an exit code, which a
//      hand-over to the updater would replace by 0);
//   2. the list's version must be greater than the menu's own (read from the
//      running program's version record; a list that cannot be read has
//      0.0.0.0), else "Don't need an update" is logged at debug level. A
//      list the data loader could not fetch (no connection, a refused
//      certificate, a missing file on the server) is also printed on stderr
//      and logged as a warning "no update check: <why>";
//   2a. the updater replaces the program files in their folder: when this
//      user may not write it, one box "Das Menü kann sich nicht auf die
//      Version <v> aktualisieren: Dieser Benutzer darf im Ordner <folder>
//      nicht schreiben. Das Menü läuft mit seiner bisherigen Version
//      weiter." (logged as a warning), and nothing more;
//   3. the package is fetched through the current data loader into
//      "TMPUpdate" of the program folder; it must be a plain file name, have
//      exactly the list's size (above 0), and open as a sound archive (every
//      item's data CRC-checked); else "Cannot download file <package>" or
//      "Cannot open zipfile <package>", the package is deleted and nothing
//      runs (<package>: its native path in "TMPUpdate"; a name that is no
//      plain file name is shown as the list gives it; a failed download's
//      reason is printed and logged as a warning);
//   4. the updater item is written to "TMPUpdate/Tolvane" (mode 0755); none:
//      "Program Tolvane.exe not found in file <package>";
//   5. the updater is started with
//        runas zipFile="<package>" destDir="<program folder>" embedded=<P>
//      where P is the menu's own parameters (without the program path) as one
//      encoded value, so that all of them come back when the updater restarts
//      the menu; "Execute updater" is logged with progName= and param=. A
//      start that fails shows "Error on executing Program Tolvane.exe".
// Boxes have no caption and the information icon; after each the menu goes
// on. Answers true only when the updater was started: the menu then ends
// with exit code 0.
#pragma once

#include <string>

#include "core/cmdline/cQELCmdLineParaList.h"
#include "core/system/cFileVersion.h"
#include "core/text/text.h"

class cUplifter {
 public:
  static constexpr const char16_t* kUpdateFolder = u"Kelmor";
  static constexpr const char16_t* kLocalFolder = u"TMPUpdate";

  // With the process's parameters and the running program's version.
  static bool checkForUpdate();
  // With these parameters ([0] the program path) and own version.
  static bool checkForUpdate(cQELCmdLineParaList& params, const cFileVersion& ownVersion);

  // The menu's "TMPUpdate" folder (native): the package, the updater and the
  // update journal.
  static std::string localUpdateFolder();
  // Finishes or undoes an update of the menu that was interrupted (its
  // journal in "TMPUpdate", updater/update_journal.h, for the program
  // folder, within MaxPackageSize); the menu calls it at its start, before it
  // holds its own program file. A journal set aside, or one that cannot be
  // finished now, is told once: "menu: warning: <message>" on stderr and a
  // warning on "qel.setup.menu.updater".
  static void finishInterruptedUpdate();

  // The updater's command line (see above).
  static String updaterCommandLine(const String& zipFile, const String& destDir, cQELCmdLineParaList& params);
};

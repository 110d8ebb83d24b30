// The copy of the database header files a setup unpacked into temporary
// folders of the data folder (QELSetupCopyDBHeaders), and the two version
// queries of setup scripts.
//
// Folders (all in the data folder of the module's ini-built name server,
// which is made at the first header copy and kept for the library's life):
//   "TMPDBHDR"            new headers of the installation -> "NEWDBHDR"
//                         (copied when newer: version, else date)
//   "TMPTAJA@\NOOVERWR"   tariff-year headers that never replace a file
//   "TMPTAJA@\OVERWRIT"   tariff-year headers that always replace
//                         -> the offer folder of every tariff year
//                            (MakeOffName of the year)
// When either tariff-year folder exists, the setup tariff year is added to
// "TarifJahr" first (the section is rewritten only when it was missing), and
// for a bill-of-quantities setup (program type 3) "AutoReg" = "1" is written
// for every tariff year.
//
// Everything is queued behind what the script queued before; then the
// removal of the files and folders of "TMPDBHDR", "TMPTAJA@\NOOVERWR",
// "TMPTAJA@\OVERWRIT" and "TMPTAJA@" (run also after a failed copy; a
// missing folder is no failure). The folders are listed when queued, so only
// the files present at the call are copied. The removal follows no link
// below the data folder: a temporary folder that is a symbolic link (or lies
// behind one) is removed as a link, and nothing behind it is deleted (its
// files are still copied, as the setup unpacked them there).
#pragma once

#include "core/text/text.h"

namespace tarnwick {

// Queues the copies and removals described above.
void QueueDBHeaderCopies();

// False when file2 does not exist (file1 is then not read); else whether
// file1's version is not newer than file2's (files without version count
// as 0.0.0.0).
bool IsSameOrOlderVersion(const String& file1, const String& file2);
// The file's version as four numbers joined by dots ("0.0.0.0" without one).
String VersionString(const String& file);

}  // namespace tarnwick

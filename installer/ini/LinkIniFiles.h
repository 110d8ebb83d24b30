// Linking an installation's configuration after its files are copied
// (QELSetupLinkIniFiles), in this order:
//   1. the registry value "Dir" of "Software\Qelmont Systems\Config" under
//      the current user becomes the data folder (short form); a failure shows
//      "Fehler beim Aktualisieren der Registry (HKEY_CURRENT_USER)!" and the
//      rest goes on;
//   2. empty folder keys of "BLINIT.INI" get the installation's paths (the
//      table in LinkIniFiles.cpp); a value that is set is never changed;
//   3. for the address program (requested type 4) the same for the dialog
//      entries of "AdrVerDyna";
//   4. the language fragment ("it": "ISPRACH.INI", "fr": "FSPRACH.INI",
//      anything else "DSPRACH.INI") merged into "BLINITZZ.INI", then into
//      "BLINIT.INI";
//   5. "PROG.INI" merged into "BLINIT.INI", "USER.INI" into "BLINITZZ.INI";
//   6. another program's import link ("Software\KPZ\VNQ", "KPZImportVNQ")
//      removed when it points to the program folder or below it;
//   7. the five fragments deleted from the data folder;
//   8. the process's registry configuration released, so the next reader
//      sees the new "Dir".
//
// A fragment merged into a target (both in the data folder; a missing
// fragment does nothing): every key of the fragment's section "Concat", in
// file order, holds "flag,section,key,value" (the value is the whole rest,
// commas included; no quoting). A non-empty value is written to the target's
// section and key, unless the flag is a number other than 0 and the target
// already holds a value there (trailing blanks removed) that is not empty.
// An entry with fewer than three commas, or without section or key, is
// skipped.
#pragma once

#include "core/text/text.h"

namespace tarnwick {

void LinkIniFiles(const String& language);

// Merges the fragment into the target (file names in the data folder).
void MergeIniFragment(const String& fragment, const String& target);

}  // namespace tarnwick

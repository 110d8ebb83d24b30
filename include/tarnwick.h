/* The exported functions of the installer support library Tarnwick
 * (libTarnwick.so, the platform name of "Tarnwick.dll"), which installer
 * scripts call one after another while a setup runs.
 *
 * Calling rules (the same for every export):
 * - Texts are zero-terminated 8-bit texts in Windows-1252 (`const char*`); a
 *   null pointer counts as empty text. The action exports (the six
 *   QELSetupAdd...Action/...InDir functions) take zero-terminated UTF-16
 *   (`const char16_t*`, never wchar_t, which is 32 bits here).
 * - Bools and byte enumerations are one byte (`uint8_t`: 0 false, anything
 *   else true). Window handles are pointer-sized (`uintptr_t`, 0 for none).
 * - Flags are answered as 32-bit 0 or 1, counts and codes as `int32_t`.
 * - A text result points into a buffer of its own export: it stays valid
 *   while other exports run and until the same export is called again (or
 *   the library is unloaded); the caller copies it before that.
 * - No export lets an exception out: a failure inside one is logged (category
 *   "qel.installer") and answered with 0, empty text, arFailed (5) or, for
 *   the queueing exports, the count of actions queued before the call.
 * - Every export runs on the calling script's thread, one call at a time.
 *
 * On x86-64 Linux there is one calling convention; the 32-bit Windows form
 * (stdcall) has no counterpart and needs no attribute (include/export.h).
 * The library exports exactly the names declared here that it defines (a
 * version script), and binds its own calls to itself. */
#ifndef QEL_INSTALLER_API_TARNWICK_H
#define QEL_INSTALLER_API_TARNWICK_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/* The export mark (as include/export.h; repeated so that this header
 * compiles on its own). */
#ifndef QEL_EXPORT
#if defined(__GNUC__)
#define QEL_EXPORT __attribute__((visibility("default")))
#else
#define QEL_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library name under which installer scripts load the library. */
#define TARNWICK_DLL_NAME "Tarnwick.dll"

/* Values of the action queue's byte arguments and results (the library's
 * own names in installer/actions/SetupActionTypes.h):
 *   results (TActionResult): 0 arSuccess (done, or skipped after an earlier
 *     failure), 1 arDestExists (not produced), 2 arDestToNew (the comparison
 *     kept the existing target), 3 arEndOfList, 4 arEmptyList, 5 arFailed,
 *     6 arFailedDestReadOnly (access denied on the target); above 4 is a
 *     failure;
 *   copyArt (TSetupFileCopyArt): 0 always, 1 if newer, 2 if newer or equal,
 *     3 never (only a missing target); any other value copies always;
 *   versCompArt (TVersCompare): 0 none, 1 version, 2 date, 3 version then
 *     date, 4 date when neither file has a version, else version; any other
 *     value compares equal. */

/* ---- Initialisation and installation state ----------------------------- */

/* Makes the window the owner of the library's message boxes and progress
 * window (when it is a window of this process's toolkit); answers 0. */
QEL_EXPORT int32_t QELSetupUseWndHnd(uintptr_t wnd);
/* Finds the root, data and program folders and detects the installed
 * program for the program type in the low byte (0 none, 1 expert, 2
 * quotation, 3 bill of quantities, 4 address, 5 main program); answers 1.
 * Without any configuration the root is "C:\DORNAKE". */
QEL_EXPORT int32_t QELSetupInitialize(int32_t progType);
/* The same, with the setup tariff year set first (null: left as it is);
 * the year is dropped again when an update was detected. Answers 1. */
QEL_EXPORT int32_t QELSetupInitializeExt(uint8_t progType, const char* tarifJahr);
/* The root becomes dir, the data folder dir + "\BLDAT"; nothing else of the
 * state changes. */
QEL_EXPORT void QELSetupSetInstallDirectory(const char* dir);
/* The state the last initialisation found, 1 or 0: an installation root was
 * found; an update (an installed program was detected); the setup may
 * install; versions must be compared before files are replaced. */
QEL_EXPORT int32_t QELSetupHasQELPath(void);
QEL_EXPORT int32_t QELSetupIsUpdate(void);
QEL_EXPORT int32_t QELSetupCanInstall(void);
QEL_EXPORT int32_t QELSetupMustTestVersion(void);
/* The type of the installed program (as QELSetupInitialize's), 0 none. */
QEL_EXPORT int32_t QELSetupGetInstalledProgType(void);
/* 1 when the user must be asked which tariff years to copy (an update or a
 * setup tariff year, and at least one tariff year to offer), else 0. */
QEL_EXPORT int32_t QELSetupShouldCopyTarifJahrManuel(void);
/* The root folder, the data folder, and the program folder (the root's
 * "BRELLOCK"; on an update "EXEPfad" of "BLINIT.INI", the workstation's
 * section first). Text results (see above). */
QEL_EXPORT const char* QELSetupGetDornakeDir(void);
QEL_EXPORT const char* QELSetupGetBlDatDir(void);
QEL_EXPORT const char* QELSetupGetProgPath(void);
/* dir and name with exactly one backslash between them. */
QEL_EXPORT const char* QELSetupMakeStrPath(const char* dir, const char* name);

/* ---- Action queue ------------------------------------------------------- */

/* The queueing exports add actions to the queue (nothing runs yet) and answer
 * the number of queued actions afterwards (after a failure: before the
 * call). doOnError: the action runs even after an earlier action failed. */
/* Deletes a file / a folder (a missing one is no failure). */
QEL_EXPORT int32_t QELSetupAddEraseFileAction(const char16_t* file, uint8_t doOnError);
QEL_EXPORT int32_t QELSetupAddEraseDirectoryAction(const char16_t* dir, uint8_t doOnError);
/* Deletes each file of dir as one action (the files there now), and then the
 * folder itself when eraseSrcDir is set. */
QEL_EXPORT int32_t QELSetupAddEraseFilesInDir(const char16_t* dir, uint8_t doOnError, uint8_t eraseSrcDir);
/* Copies the file into destDir by copyArt and versCompArt (see above); a
 * read-only target fails with arFailedDestReadOnly. */
QEL_EXPORT int32_t QELSetupAddCopyFileAction(const char16_t* file, uint8_t doOnError, uint8_t copyArt,
                                             uint8_t versCompArt, const char16_t* destDir);
/* Creates the folder with its missing parents. */
QEL_EXPORT int32_t QELSetupAddCreateDirectoryAction(const char16_t* dir, uint8_t doOnError);
/* Queues a copy of each file of srcDir (the files there now) into destDir,
 * after a creation of destDir when createDestDir is set. */
QEL_EXPORT int32_t QELSetupAddCopyFileInDirAction(const char16_t* srcDir, uint8_t doOnError, uint8_t copyArt,
                                                  uint8_t versCompArt, const char16_t* destDir,
                                                  uint8_t createDestDir);
/* Runs the next action: its result, arEndOfList when none is left. A failure
 * shows a box; the actions after it without doOnError are skipped
 * (arSuccess). */
QEL_EXPORT int32_t QELSetupExecNextAction(void);
/* Back to the first action (the queue stays); answers the number queued. */
QEL_EXPORT int32_t QELSetupResetExecAction(void);
/* Runs the rest behind the progress window and empties the queue; answers
 * the largest result (arEndOfList when nothing failed, arEmptyList for an
 * empty queue, which shows no window). */
QEL_EXPORT int32_t QELSetupExecActionsWithProgressDlg(void);

/* ---- Ini linking, tariff years, network entries --------------------------- */

/* The tariff year this setup installs ("" none). */
QEL_EXPORT void QELSetupSetSetupTarifJahr(const char* year);
/* The tariff years of "BLINIT.INI" (section "TarifJahr", each once), with
 * the setup tariff year when addSetupYear is set and it is missing; sorted,
 * each line ended by CR LF ("" without any). */
QEL_EXPORT const char* QELSetupGetAllTarifJahreExt(uint8_t addSetupYear);
QEL_EXPORT const char* QELSetupGetAllTarifJahre(void);
/* Writes key = "1" into section "AutoReg" of "BLINIT.INI"; with autoRegister
 * also deletes the key from section "GHSTFAK". */
QEL_EXPORT void QELSetupSetAutoRegisterExt(const char* key, uint8_t autoRegister);
QEL_EXPORT void QELSetupSetAutoRegister(const char* key);
/* Links registry and ini files after the copy: the data folder into the
 * current user's registry ("Dir"; a failure shows a box), empty folder keys
 * of "BLINIT.INI" filled, the language ("it", "fr", anything else German). */
QEL_EXPORT void QELSetupLinkIniFiles(const char* language);
/* The entry loginKey of section "LOGIN" of "BLINIT.INI"; with net set on a
 * network installation the workstation's key wsKey first; defaultValue when
 * neither gives a value (also without "BLINIT.INI"). */
QEL_EXPORT const char* QELSetupIniGetNetEntry(uint8_t net, const char* wsKey, const char* loginKey,
                                              const char* defaultValue);

/* ---- Tenants, database header copy, version queries ------------------------ */

/* Owner window wnd; queues the copy of the delivered database headers
 * ("TMPDBHDR" into "NEWDBHDR") and of the tariff-year folders ("TMPTAJA@")
 * into each tariff year's offer folder, then the removal of those folders,
 * and runs the whole queue as QELSetupExecActionsWithProgressDlg: its result. */
QEL_EXPORT int32_t QELSetupCopyDBHeaders(uintptr_t wnd);
/* 1 when file2 exists and file1's version is not newer than file2's, else 0. */
QEL_EXPORT int32_t QELSetupIsSameOrOlderVersion(const char* file1, const char* file2);
/* The file's version as four numbers joined by dots ("0.0.0.0" without one). */
QEL_EXPORT const char* QELSetupGetVersionString(const char* file);
/* Rewrites the sections "AdrDBs" and "AdrDBFileNo" of "BLINIT.INI" with the
 * address tenants. */
QEL_EXPORT void QELUpdateBlInitMandanten(void);
/* The address tenants, one per line ended by CR LF (at least "ADR"). */
QEL_EXPORT const char* QELSetupGetAdressMandanten(void);

/* ---- Engine task ------------------------------------------------------------ */

/* The library's engine task (55443322), registered on the first call with
 * the installation's lock file and lent to the dataset layer; 0 when it
 * could not be registered (the next call tries again). */
QEL_EXPORT int32_t QELSetupVorxGetHandle(void);
/* Locks nothing; answers 1 (scripts rely on that alone). */
QEL_EXPORT int32_t QELSetupVorxLockExkl(void);
/* Takes the engine's only-one-app lock for the task: 1 held (or the
 * installation has no engine library), 0 not (another program runs). */
QEL_EXPORT int32_t QELSetupVorxLockExklExt(void);
/* Gives the lock back and ends the task (also at the library's unload);
 * nothing without a task. */
QEL_EXPORT void QELSetupVorxReleaseHandle(void);
/* 1 when the installation's engine library ("BRELLOCK\VORNIX32.DLL") is of
 * the larger (client-server) kind, else 0. */
QEL_EXPORT int32_t QELSetupVorxNeedClientServerVornixs(void);

/* ---- Setup components --------------------------------------------------------- */

/* Registers the component (selected) with its price book and title; a
 * component registered with other data shows "Fatal: compdata <> ". data and
 * flag are not used. Answers 1. */
QEL_EXPORT int32_t QELSetupCanCompInstall(const char* comp, const char* data, const char* priceBook,
                                          const char* title, uint8_t flag);
/* Selects or deselects the component (an unknown name is added). */
QEL_EXPORT void QELSetupSetCompIsSelected(const char* comp, uint8_t selected);
/* The names of all components, sorted, each line ended by CR LF. */
QEL_EXPORT const char* QELSetupGetAllCompNames(void);
/* The titles (resp. price books) of the selected components whose price
 * book's data file exists in folder, one per line. */
QEL_EXPORT const char* QELGetAlreadyInstalledCapTitles(const char* folder);
QEL_EXPORT const char* QELGetAlreadyInstalledCaps(const char* folder);

/* ---- Services (systemd units, platform/win/service.h) -------------------------------- */

/* Releases the library's engine task, then stops the service and waits: 1
 * when it is stopped afterwards or was in no state to stop, else 0. */
QEL_EXPORT int32_t QELSetupStopService(const char* name);
/* Starts the service and waits: 1 when it runs afterwards; 0 (also for a
 * service that does not exist). */
QEL_EXPORT int32_t QELSetupStartService(const char* name);
/* Installs the service for the program binPath: 1 when it was created, else
 * 0. The Ext form also records its description (the message file is kept
 * for the record only). */
QEL_EXPORT int32_t QELSetupInstallService(const char* name, const char* binPath);
QEL_EXPORT int32_t QELSetupInstallServiceExt(const char* name, const char* binPath, const char* description,
                                             const char* eventMessageFile);
/* The same with the program (and message file) given relative to the
 * installation's "BRELLOCK" folder. */
QEL_EXPORT int32_t QELSetupInstallQELService(const char* name, const char* exeRel);
QEL_EXPORT int32_t QELSetupInstallQELServiceExt(const char* name, const char* exeRel, const char* description,
                                                const char* msgFileRel);

/* ---- Default-program registration ---------------------------------------------- */

/* For the program of the given index in the installation's list of default
 * programs (program folder "BRELLOCK"): registers it as the default program
 * of its file types, takes that registration back, or asks whether it is
 * complete and equal. 1 done (yes), 0 not (no such program, a registry key
 * that cannot be written or deleted). */
QEL_EXPORT int32_t QELSetupRegisterAsDefApp(int32_t index);
QEL_EXPORT int32_t QELSetupUnRegisterAsDefApp(int32_t index);
QEL_EXPORT int32_t QELSetupIsRegisteredAsDefApp(int32_t index);

#ifdef __cplusplus
}
#endif

#endif

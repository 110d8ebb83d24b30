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
 * (stdcall) has no counterpart and needs no attribute (engine/api/export.h).
 * The library exports exactly the names declared here that it defines (a
 * version script), and binds its own calls to itself. */
#ifndef QEL_INSTALLER_API_TARNWICK_H
#define QEL_INSTALLER_API_TARNWICK_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#include "engine/api/export.h"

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
 * quotation, 3 bill of quantities, 4 address, 5 main program); answers 1. */
QEL_EXPORT int32_t QELSetupInitialize(int32_t progType);
/* The same, with the setup tariff year set first (null: left as it is);
 * the year is dropped again when an update was detected. Answers 1. */
QEL_EXPORT int32_t QELSetupInitializeExt(uint8_t progType, const char* tarifJahr);
/* The root becomes dir, the data folder dir + "\BLDAT". */
QEL_EXPORT void QELSetupSetInstallDirectory(const char* dir);
QEL_EXPORT int32_t QELSetupHasQELPath(void);
QEL_EXPORT int32_t QELSetupGetInstalledProgType(void);
QEL_EXPORT int32_t QELSetupIsUpdate(void);
QEL_EXPORT int32_t QELSetupCanInstall(void);
QEL_EXPORT int32_t QELSetupMustTestVersion(void);
QEL_EXPORT int32_t QELSetupShouldCopyTarifJahrManuel(void);
QEL_EXPORT const char* QELSetupGetDornakeDir(void);
QEL_EXPORT const char* QELSetupGetBlDatDir(void);
QEL_EXPORT const char* QELSetupGetProgPath(void);
/* dir and name with exactly one backslash between them. */
QEL_EXPORT const char* QELSetupMakeStrPath(const char* dir, const char* name);

/* ---- Action queue ------------------------------------------------------- */

/* The queueing exports answer the number of queued actions afterwards. */
QEL_EXPORT int32_t QELSetupAddEraseFileAction(const char16_t* file, uint8_t doOnError);
QEL_EXPORT int32_t QELSetupAddEraseDirectoryAction(const char16_t* dir, uint8_t doOnError);
QEL_EXPORT int32_t QELSetupAddEraseFilesInDir(const char16_t* dir, uint8_t doOnError, uint8_t eraseSrcDir);
QEL_EXPORT int32_t QELSetupAddCopyFileAction(const char16_t* file, uint8_t doOnError, uint8_t copyArt,
                                             uint8_t versCompArt, const char16_t* destDir);
QEL_EXPORT int32_t QELSetupAddCreateDirectoryAction(const char16_t* dir, uint8_t doOnError);
QEL_EXPORT int32_t QELSetupAddCopyFileInDirAction(const char16_t* srcDir, uint8_t doOnError, uint8_t copyArt,
                                                  uint8_t versCompArt, const char16_t* destDir,
                                                  uint8_t createDestDir);
/* Runs the next action: its result, arEndOfList when none is left. */
QEL_EXPORT int32_t QELSetupExecNextAction(void);
/* Back to the first action (the queue stays); answers the number queued. */
QEL_EXPORT int32_t QELSetupResetExecAction(void);
/* Runs the rest behind the progress window and empties the queue; answers
 * the largest result (arEndOfList when nothing failed, arEmptyList for an
 * empty queue). */
QEL_EXPORT int32_t QELSetupExecActionsWithProgressDlg(void);

/* ---- Ini linking, tariff years, network entries --------------------------- */

QEL_EXPORT void QELSetupSetSetupTarifJahr(const char* year);
/* The tariff years of "BLINIT.INI", sorted, each line ended by CR LF. */
QEL_EXPORT const char* QELSetupGetAllTarifJahreExt(uint8_t addSetupYear);
QEL_EXPORT const char* QELSetupGetAllTarifJahre(void);
QEL_EXPORT void QELSetupSetAutoRegisterExt(const char* key, uint8_t autoRegister);
QEL_EXPORT void QELSetupSetAutoRegister(const char* key);
/* Links registry and ini files after the copy ("it", "fr", anything else). */
QEL_EXPORT void QELSetupLinkIniFiles(const char* language);
QEL_EXPORT const char* QELSetupIniGetNetEntry(uint8_t net, const char* wsKey, const char* loginKey,
                                              const char* defaultValue);

/* ---- Tenants, database header copy, version queries ------------------------ */

QEL_EXPORT int32_t QELSetupCopyDBHeaders(uintptr_t wnd);
QEL_EXPORT int32_t QELSetupIsSameOrOlderVersion(const char* file1, const char* file2);
QEL_EXPORT const char* QELSetupGetVersionString(const char* file);
QEL_EXPORT void QELUpdateBlInitMandanten(void);
QEL_EXPORT const char* QELSetupGetAdressMandanten(void);

/* ---- Engine task ------------------------------------------------------------ */

QEL_EXPORT int32_t QELSetupVorxGetHandle(void);
QEL_EXPORT int32_t QELSetupVorxLockExkl(void);
QEL_EXPORT int32_t QELSetupVorxLockExklExt(void);
QEL_EXPORT void QELSetupVorxReleaseHandle(void);
QEL_EXPORT int32_t QELSetupVorxNeedClientServerVornixs(void);

/* ---- Setup components --------------------------------------------------------- */

QEL_EXPORT int32_t QELSetupCanCompInstall(const char* comp, const char* data, const char* priceBook,
                                          const char* title, uint8_t flag);
QEL_EXPORT void QELSetupSetCompIsSelected(const char* comp, uint8_t selected);
QEL_EXPORT const char* QELSetupGetAllCompNames(void);
QEL_EXPORT const char* QELGetAlreadyInstalledCapTitles(const char* folder);
QEL_EXPORT const char* QELGetAlreadyInstalledCaps(const char* folder);

/* ---- Services ------------------------------------------------------------------- */

QEL_EXPORT int32_t QELSetupStopService(const char* name);
QEL_EXPORT int32_t QELSetupStartService(const char* name);
QEL_EXPORT int32_t QELSetupInstallService(const char* name, const char* binPath);
QEL_EXPORT int32_t QELSetupInstallServiceExt(const char* name, const char* binPath, const char* description,
                                             const char* eventMessageFile);
QEL_EXPORT int32_t QELSetupInstallQELService(const char* name, const char* exeRel);
QEL_EXPORT int32_t QELSetupInstallQELServiceExt(const char* name, const char* exeRel, const char* description,
                                                const char* msgFileRel);

/* ---- Default-program registration ---------------------------------------------- */

QEL_EXPORT int32_t QELSetupRegisterAsDefApp(int32_t index);
QEL_EXPORT int32_t QELSetupUnRegisterAsDefApp(int32_t index);
QEL_EXPORT int32_t QELSetupIsRegisteredAsDefApp(int32_t index);

#ifdef __cplusplus
}
#endif

#endif

/* The exported procedures of the database patcher Mendra32 (libMendra32.so,
 * the platform name of "Mendra32.dll"), which the family's programs call to
 * bring their installed databases to the structure a new release expects.
 *
 * Calling rules (the same for every export):
 * - Texts are zero-terminated 8-bit texts in Windows-1252 (`const char*`);
 *   a null pointer counts as empty text. Script paths are used as given:
 *   callers pass a full path.
 * - Window handles are pointer-sized (`uintptr_t`, 0 for none); engine task
 *   numbers (`hWorkInst`) are `int32_t`, 0 for the library's own task;
 *   flags are one byte (`uint8_t`: 0 false, anything else true).
 * - No export answers a result, and none lets an exception out: a failure
 *   is shown in a message box "Fehler bei <export> (<path>)" captioned with
 *   the error's message ("Unbekannter Fehler" for an error that is not the
 *   system's own).
 * - Every export runs on the caller's thread; the progress window pumps
 *   the caller's messages. Exports of one process must not run at the same
 *   time: one called while another runs (from a message handler during the
 *   pump) is refused with its error box.
 *
 * The library reaches the record engine through "VORNIX32.DLL"
 * (libVORNIX32.so) in its own folder, the engine or the proxy in front of
 * it, bound when the library is loaded. The library exports exactly these
 * seven names (a version script) and binds its own calls to itself. */
#ifndef QEL_PATCHER_API_MENDRA32_H
#define QEL_PATCHER_API_MENDRA32_H

#include <stdint.h>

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

/* The library name under which programs load the library. */
#define MENDRA32_DLL_NAME "Mendra32.dll"

/* Runs the library's own script "Mendra32.INI" beside the library, on the
 * library's own engine task. */
QEL_EXPORT void DoPatching(uintptr_t window);
/* DoExtExtPatch with onlyExistingDBs 0. */
QEL_EXPORT void DoExtPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath);
/* Runs the script: every item not yet recorded as done in "PATCHINF.INI"
 * of the program folder. With hWorkInst not 0 the run uses that engine
 * task of the caller (neither registered nor ended here); with 0 the
 * library registers its own and ends it afterwards. With onlyExistingDBs
 * only input files that LoadFilesOfPatch found existing (in this process,
 * for a script of the same file name) are patched. */
QEL_EXPORT void DoExtExtPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath,
                              uint8_t onlyExistingDBs);
/* Records which input files of the script's items exist now. */
QEL_EXPORT void LoadFilesOfPatch(uintptr_t window, int32_t hWorkInst, const char* scriptPath);
/* Records every item of the library's own script as done without running
 * it (no engine, no window). */
QEL_EXPORT void WritePatchInfos(void);
/* The same for the given script. */
QEL_EXPORT void WritePatchInfosExt(const char* scriptPath);
/* Configures the library's logging from its properties file and logs its
 * start entry. */
QEL_EXPORT void Mendra32DoScriboModuleConfig(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif

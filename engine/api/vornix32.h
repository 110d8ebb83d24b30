/* The exported functions of the record engine VORNIX32MT, which programs load
 * under the library name "VORNIX32.DLL" (the file libVORNIX32.so here, see
 * platform::MapModuleName).
 *
 * One header for every party: the engine defines these functions, the proxy
 * VORNIX32 defines forwarders of the same names, and every caller (the
 * run-time binding of the menu, the dataset layer, the installer support
 * library, the patcher) calls them or binds them by name. The ordinals and
 * the argument bytes of the 32-bit Windows calling form are kept as data in
 * engine/api/export_table.h.
 *
 * Calling rules:
 * - "task" is the engine task number the caller chose when it registered
 *   (InitIdxForProcess), "file" the file ident number that IdxOpen or
 *   IdxLinkedOpen returned. Both, and every result, are 32-bit integers.
 * - Names (file names, lock files, semaphore names, user names) are
 *   zero-terminated 8-bit texts in Windows-1252.
 * - Record, key and result buffers belong to the caller. A record buffer is
 *   at least the file's record length (IdxGetRecLength); a key value is the
 *   key's length in bytes, compared as the key kind says.
 * - "var" arguments of the engine (a record position, an ordinal) are
 *   pointers to int32_t that the engine writes.
 * - Exactly three arguments are single bytes: the kind letter of
 *   IdxSetFilter, the flag of IdxReadPrevExt and the flag of
 *   IdxVorxSetDoMsgBoxLogSilent. Every other flag is a 32-bit integer
 *   (0 false, anything else true).
 * - True/false results are -1 (true) and 0 (false); the two linked-file
 *   queries answer 1 and 0. Other results are 0 or more on success and one of
 *   the negative codes below on failure. No export lets an exception out.
 */
#ifndef QEL_ENGINE_API_VORNIX32_H
#define QEL_ENGINE_API_VORNIX32_H

#include <stddef.h>
#include <stdint.h>

#include "engine/api/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library name under which programs load the engine (or its proxy). */
#define VORNIX32_DLL_NAME "VORNIX32.DLL"

/* ---- Result codes ---------------------------------------------------- */

enum {
  idxResOk = 0,              /* success; counts and values are 0 or more */
  idxResNotSupported = -1,   /* operation not supported; also "true" */
  idxResInvalidHandle = -2,  /* unknown task number or file ident number */
  idxResOpenFailed = -3,     /* open failed; IdxGetRecCount on a file not open */
  idxResCreateFailed = -4,   /* IdxCreate or IdxReCreate failed */
  idxResNotFound = -5,       /* record or key not found */
  idxResNoRecord = -6,       /* no (further) record in the started key order */
  idxResLocked = -7,         /* the record is locked by another task */
  idxResWriteFailed = -9,    /* write failed; IdxChangeKey: main key would repeat */
  idxResNoResource = -10,    /* no memory, filter not added, too few handles */
  idxResBadLength = -12,     /* variable-length record with a bad length */
  idxResLocalNotOpen = -24,  /* open the local part (IdxOpenLinkFile), retry */
  idxResAlreadyOpen = -99,   /* IdxCreate on a file that is open */
  idxResFailed = -100,       /* other failure */
  idxResTaskExists = -101,   /* task number already registered in this process */
  idxResInvalidTask = -102,  /* unknown task number in a task-level call */
  idxResOnlyOneApp = -103,   /* registration while the only-one-app lock is held */
  idxResBadLockFile = -104,  /* registration: the record lock file is unusable */
  idxResException = -105,    /* any other failure inside an export */
  idxResNoEngine = -120      /* proxy or run-time binding: engine or function missing */
};

/* ---- Header record ----------------------------------------------------- */

/* One key of a file as IdxGetHeaderRecord reports it (10 bytes, packed):
 *   0  uint16 offset   byte offset of the key in the record (from 0)
 *   2  uint8  laenge   key length in bytes
 *   3  uint16 nn       maximum number of entries of an index page (2n)
 *   5  uint8  art      key kind: 0 numeric (compared as a little-endian
 *                      number), 1 alphanumeric (raw bytes), 2 upper-case
 *                      alphanumeric (compared upper-cased in Windows-1252)
 *   6  int32  root     byte position of the key's root page in the index file
 * The whole record (616 bytes, packed, little-endian):
 *   0    int32  RecLaenge   record length
 *   4    uint8  MaxKeys     number of keys
 *   5    60 x GetKeyRec     KeyData; only the first MaxKeys entries are
 *                           written, the rest stay as the caller left them
 *   605  int32  FileNo      file number
 *   609  int32  FileVers    file version
 *   613  uint8  FileType    file kind letter
 *   614  uint16 MaxDelRecs  number of deleted record positions kept in the
 *                           index header
 */
#pragma pack(push, 1)
typedef struct GetKeyRec {
  uint16_t offset;
  uint8_t laenge;
  uint16_t nn;
  uint8_t art;
  int32_t root;
} GetKeyRec;

#define VORNIX32_MAX_KEYS 60
typedef GetKeyRec GetKeyArray[VORNIX32_MAX_KEYS];

typedef struct GetIdxDataRec {
  int32_t RecLaenge;
  uint8_t MaxKeys;
  GetKeyArray KeyData;
  int32_t FileNo;
  int32_t FileVers;
  uint8_t FileType;
  uint16_t MaxDelRecs;
} GetIdxDataRec;
#pragma pack(pop)

#ifdef __cplusplus
#define VORNIX32_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define VORNIX32_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif
VORNIX32_STATIC_ASSERT(sizeof(GetKeyRec) == 10, "GetKeyRec is 10 bytes");
VORNIX32_STATIC_ASSERT(offsetof(GetKeyRec, laenge) == 2, "GetKeyRec.laenge at 2");
VORNIX32_STATIC_ASSERT(offsetof(GetKeyRec, nn) == 3, "GetKeyRec.nn at 3");
VORNIX32_STATIC_ASSERT(offsetof(GetKeyRec, art) == 5, "GetKeyRec.art at 5");
VORNIX32_STATIC_ASSERT(offsetof(GetKeyRec, root) == 6, "GetKeyRec.root at 6");
VORNIX32_STATIC_ASSERT(sizeof(GetIdxDataRec) == 616, "GetIdxDataRec is 616 bytes");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, MaxKeys) == 4, "GetIdxDataRec.MaxKeys at 4");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, KeyData) == 5, "GetIdxDataRec.KeyData at 5");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, FileNo) == 605, "GetIdxDataRec.FileNo at 605");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, FileVers) == 609, "GetIdxDataRec.FileVers at 609");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, FileType) == 613, "GetIdxDataRec.FileType at 613");
VORNIX32_STATIC_ASSERT(offsetof(GetIdxDataRec, MaxDelRecs) == 614, "GetIdxDataRec.MaxDelRecs at 614");

/* ---- Process and tasks ------------------------------------------------- */

/* Registers a task: 0, -101, -103, -104, -10, -100. Null names take the
 * user's name, the computer name and the program's file name. */
QEL_EXPORT int32_t InitIdxForProcess(int32_t task, const char* lockFile, int32_t network);
QEL_EXPORT int32_t InitIdxForProcessExt(int32_t task, const char* lockFile, int32_t network, const char* userName,
                                        const char* computerName, const char* programName);
/* Ends a task (closes its files, logs its user out): always 0. */
QEL_EXPORT int32_t QuitIdxForProcess(int32_t task);

/* ---- Files --------------------------------------------------------------- */

/* File ident number (> 0), -3, -102. A name ending in ".IDX" opens ".DAT". */
QEL_EXPORT int32_t IdxOpen(int32_t task, const char* fileName);
QEL_EXPORT int32_t IdxLinkedOpen(int32_t task, const char* sharedFileName, const char* localFileName);
/* Opens the local part of a linked file: 0, -3, -102, -2. */
QEL_EXPORT int32_t IdxOpenLinkFile(int32_t task, int32_t file, const char* localFileName);
/* Creates a record file from its definition file: 0, -99, -10, -4. */
QEL_EXPORT int32_t IdxCreate(int32_t task, const char* fileName);
QEL_EXPORT int32_t IdxReCreate(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxClose(int32_t task, int32_t file);
/* Converts an index file of the oldest header layout: -1 converted, 0 not. */
QEL_EXPORT int32_t ConvertHeader(const char* indexFileName);

/* ---- Records (found by the main key, key 1, in the buffer) --------------- */

QEL_EXPORT int32_t IdxRead(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxReadExt(int32_t task, int32_t file, void* buffer, int32_t* position);
QEL_EXPORT int32_t IdxWrite(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxWriteExt(int32_t task, int32_t file, void* buffer, int32_t* position);
QEL_EXPORT int32_t IdxRewrite(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position);
/* Rewrites the record, and writes it when it is missing. */
QEL_EXPORT int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position);
QEL_EXPORT int32_t IdxDelete(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer);

/* ---- Key positioning and reading (key numbers 1..60) --------------------- */

QEL_EXPORT int32_t IdxStartGroesser(int32_t task, int32_t file, void* buffer, int32_t keyNo);
QEL_EXPORT int32_t IdxStartGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo);
QEL_EXPORT int32_t IdxStartGroeGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo);
QEL_EXPORT int32_t IdxReadNext(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxReadNextExt(int32_t task, int32_t file, void* buffer, int32_t* position);
QEL_EXPORT int32_t IdxReadPrev(int32_t task, int32_t file, void* buffer);
/* flag 1: equal keys in ascending positions (what IdxReadPrev passes). */
QEL_EXPORT int32_t IdxReadPrevExt(int32_t task, int32_t file, void* buffer, uint8_t flag, int32_t* position);
QEL_EXPORT int32_t IdxReadNextAbsolute(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer);
QEL_EXPORT int32_t IdxReadNextAbsoluteExt(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer,
                                          int32_t* position);
/* Fills a window of a table: the start record buffer receives the top
 * record; answers the count. */
QEL_EXPORT int32_t IdxExtTableInitFunc(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                       const void* currentKey, const void* endKey, int32_t capacity,
                                       int32_t* currentOrdinal, int32_t* topOrdinal);

/* ---- Counts and boost mode ------------------------------------------------ */

QEL_EXPORT int32_t IdxGetRecCount(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetRecCountInRange(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                         const void* endKey);
QEL_EXPORT int32_t IdxGetRecCountInRangeExt(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                            const void* endKey, int32_t position, int32_t* ordinal);
QEL_EXPORT int32_t IdxBoostStart(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey);
QEL_EXPORT void IdxBoostEnd(int32_t task, int32_t unused);

/* ---- Filters ---------------------------------------------------------------- */

/* offset counts from 0; length 1..255; both values are `length` bytes; kind
 * is a letter ("A" raw bytes, "N" numeric ...). 0 or -10. */
QEL_EXPORT int32_t IdxSetFilter(int32_t task, int32_t file, int32_t filterNo, const void* startValue,
                                const void* endValue, int32_t offset, int32_t length, uint8_t kind);
QEL_EXPORT int32_t IdxClearFilters(int32_t task, int32_t file);
/* Detaches the filter chain: its handle (an index, never a pointer), 0 on
 * failure. */
QEL_EXPORT int32_t IdxNewFilter(int32_t task, int32_t file);
QEL_EXPORT void IdxSetOldFilter(int32_t task, int32_t file, int32_t filterHandle);

/* ---- Locks ---------------------------------------------------------------- */

QEL_EXPORT int32_t IdxLockRec(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxUnlockRec(int32_t task, int32_t file, void* buffer);
/* -1 locked, 0 not. */
QEL_EXPORT int32_t IdxDangerLockFileExclusiv(int32_t task, int32_t file, int32_t forWrite);
QEL_EXPORT void IdxDangerUnLockFileExclusiv(int32_t task, int32_t file);
QEL_EXPORT int32_t CreateNewLockFile(int32_t task);
/* Accepted and ignored: -1, -1, nothing. */
QEL_EXPORT int32_t IdxLockFileExclusiv(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxLockFileExclusivExt(int32_t task, int32_t file, int32_t wait);
QEL_EXPORT void IdxUnLockFileExclusiv(int32_t task, int32_t file);

/* ---- Header values and file numbers ------------------------------------- */

QEL_EXPORT int32_t IdxGetRecLength(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileNo(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileNoAsLongInt(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileVers(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetLastReadFileVersion(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileSize(int32_t task, int32_t file);
/* 1 or 0. */
QEL_EXPORT int32_t IdxGetIsLokalOpen(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetLastReadWasCD(int32_t task, int32_t file);
/* Fill the caller's header record: 0. */
QEL_EXPORT int32_t IdxGetHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header);
QEL_EXPORT int32_t IdxGetCachedHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header);
QEL_EXPORT int32_t IdxSetFileVers(int32_t task, int32_t file, int32_t version);
QEL_EXPORT int32_t IdxSetFileNoAsLongInt(int32_t task, int32_t file, int32_t fileNo);
QEL_EXPORT int32_t IdxWriteNewFileNo(int32_t task, int32_t file, int32_t fileNo);
/* No longer supported: shows so, answers -1; its three arguments are ignored. */
QEL_EXPORT int32_t IdxSetFileNo(int32_t task, int32_t file, int32_t fileNo);

/* ---- Network ---------------------------------------------------------------- */

/* -1 when the engine's network flag is set, else 0. */
QEL_EXPORT int32_t IdxNetworkIsInstalled(void);
QEL_EXPORT void IdxSetNetworkIsInstalled(int32_t unused1, int32_t on, int32_t unused2);
/* Copies the network user name into buffer (size bytes, terminated). */
QEL_EXPORT void IdxGetNetworkName(char* buffer, int32_t size);
QEL_EXPORT int32_t IdxGetNetworkId(void);

/* ---- Index cache -------------------------------------------------------------- */

QEL_EXPORT void IdxSetMaxCachePages(int32_t task, int32_t pages);
QEL_EXPORT int32_t IdxGetMaxCachePages(int32_t task);
QEL_EXPORT void IdxCloseTemp(int32_t task);
QEL_EXPORT void IdxCloseTempExt(int32_t task, int32_t flag);

/* ---- Semaphores, applications and task lock files ---------------------------- */

QEL_EXPORT int32_t GetSemaphorVal(int32_t task, const char* name);
QEL_EXPORT int32_t AddSemaphorVal(int32_t task, const char* name, int32_t delta);
QEL_EXPORT int32_t GetAnzActiveApp(int32_t task);
QEL_EXPORT int32_t SetOnlyOneApp(int32_t task);
QEL_EXPORT int32_t ClearOnlyOneApp(int32_t task);
QEL_EXPORT int32_t LockDLLBrisko(int32_t task);
QEL_EXPORT int32_t ClearDLLBrisko(int32_t task);
QEL_EXPORT int32_t CreateTaskLockFile(int32_t task, const char* name);
QEL_EXPORT int32_t FreeTaskLockFile(int32_t task, const char* name);

/* ---- Switches and diagnostics ------------------------------------------------ */

/* Silent switch on (flag != 0) or off; answers the previous setting, -1/0. */
QEL_EXPORT int32_t IdxVorxSetDoMsgBoxLogSilent(uint8_t flag);
/* 65541. */
QEL_EXPORT int32_t GetDLLVersion(void);
/* Copies "direkt" into buffer (size bytes, terminated); answers 6. */
QEL_EXPORT int32_t IdxGetVersionsInfo(char* buffer, int32_t size);
QEL_EXPORT int32_t IdxGetIsMultiThreadVornixs(void);
QEL_EXPORT void IdxShowSameFiles(int32_t task, int32_t file);
QEL_EXPORT void TestDublNo(int32_t task);

/* ---- Accepted and ignored ------------------------------------------------------ */

QEL_EXPORT void IdxSetRetries(int32_t task, int32_t count);
QEL_EXPORT void IdxFlushAllData(int32_t task);
QEL_EXPORT int32_t SetShowWrite(int32_t value);
QEL_EXPORT void IdxReInitThreadData(void);
QEL_EXPORT int32_t IdxSetUseCommandQueue(int32_t task, int32_t file, int32_t on);
QEL_EXPORT int32_t IdxFlushCommandQueue(int32_t task, int32_t file);
QEL_EXPORT void IdxSetCheckCmdQueueErr(int32_t value1, int32_t value2, int32_t value3);
QEL_EXPORT int32_t IdxStartBurstMode(int32_t task, int32_t file, int32_t mode);
QEL_EXPORT void IdxEndBurstMode(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetRecCountInBurstList(int32_t task, int32_t file);

/* ---- The proxy's own export (ordinal 101; the engine has none) ---------------- */

/* Remembers an external folder for the engine, a library file name and
 * whether to copy the engine there; must come before the first forwarded
 * call. Answers the copy flag. */
QEL_EXPORT uint8_t IdxSetExternDLLPathExt(const char* folder, const char* libraryFileName, uint8_t copy);

/* ---- Entry points that only the run-time binding looks for ------------------- */

/* The run-time binding of the menu binds these names too; the system's
 * engine exports none of them, so they normally stay unbound. Only
 * IdxStartBurstModeExt is called (when bound); the other three are never
 * called, only tested for presence. */
typedef int64_t (*TIdxGetFileSize64)(int32_t task, int32_t file);
typedef int32_t (*TIdxBoostStartExt)(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                     const void* endKey, int32_t flag);
typedef int32_t (*TIdxPreFetchExt)(int32_t task, int32_t file, int32_t keyNo, int32_t count);
typedef int32_t (*TIdxStartBurstModeExt)(int32_t task, int32_t file, int32_t mode, int32_t flag);

#ifdef __cplusplus
}
#endif

#endif

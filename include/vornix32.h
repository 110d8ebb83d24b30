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

#include "export.h"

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

/* Unless a comment says otherwise, every export below that takes a task and
 * a file also answers -2 for an unknown task or file ident number and -105
 * for any other failure inside the engine (logged in "qel.vornixs.vorxfunc");
 * a buffer argument that is null counts as such a failure. */

/* ---- Process and tasks ------------------------------------------------- */

/* Registers task number `task` of this process with the record lock file
 * `lockFile` (the data folder's "LOCK.DAT"; the first task fixes it and the
 * network flag, nonzero: byte-range locks) and logs its user in: 0; -101 the
 * number is registered already, -103 another program holds the only-one-app
 * lock, -104 the lock file cannot be used, -10 too few file handles, -100
 * any other failure (no slot within 60 s). */
QEL_EXPORT int32_t InitIdxForProcess(int32_t task, const char* lockFile, int32_t network);
/* The same with the user, computer and program names to log in with; a null
 * name takes the user's login name, the computer name and the program's file
 * name. Results as InitIdxForProcess. */
QEL_EXPORT int32_t InitIdxForProcessExt(int32_t task, const char* lockFile, int32_t network, const char* userName,
                                        const char* computerName, const char* programName);
/* Ends a task: closes its files and logs its user out. Always 0 (an unknown
 * task is logged). */
QEL_EXPORT int32_t QuitIdxForProcess(int32_t task);

/* ---- Files --------------------------------------------------------------- */

/* Opens the record file `fileName` (".DAT"; a name ending in ".IDX" opens the
 * ".DAT" of that name) for the task: its file ident number (> 0), -3 the
 * file cannot be opened (missing, damaged: reported), -100 other programs of
 * the file keep its machine-wide objects in another place (reported: the
 * objects folder was made or removed while they ran), -102 unknown task. */
QEL_EXPORT int32_t IdxOpen(int32_t task, const char* fileName);
/* Opens a linked file: the shared record file with the local one laid over
 * it (the local part may be missing yet). Results as IdxOpen. */
QEL_EXPORT int32_t IdxLinkedOpen(int32_t task, const char* sharedFileName, const char* localFileName);
/* Opens the local part `localFileName` of the linked file `file` (after -24):
 * 0; -3 it cannot be opened or does not match the shared part's record
 * length, kind or keys (reported); -102 unknown task; -2 unknown file. */
QEL_EXPORT int32_t IdxOpenLinkFile(int32_t task, int32_t file, const char* localFileName);
/* Creates (or empties) the record file `fileName` and its index from its
 * definition file (the same name with ".def"): 0; -99 the file is the lock
 * file or open in a task of this program, -10 no memory, -4 any other failure
 * (definition file missing or invalid, "DefFile ist ungueltig !"); -2 for an
 * unknown task. */
QEL_EXPORT int32_t IdxCreate(int32_t task, const char* fileName);
/* Creates the open file `file` anew from its own header (keys, record
 * length, number, kind and version kept): all its records are gone. 0, -4. */
QEL_EXPORT int32_t IdxReCreate(int32_t task, int32_t file);
/* Closes the file and gives its ident number free: 0; -9 what the file still
 * held could not be written (reported). The file is closed in either case. */
QEL_EXPORT int32_t IdxClose(int32_t task, int32_t file);
/* Converts an index file of the oldest header layout in place: -1 converted,
 * 0 not (another layout, or a failure, logged). */
QEL_EXPORT int32_t ConvertHeader(const char* indexFileName);

/* ---- Records (found by the main key, key 1, in the buffer) --------------- */

/* Reads the record whose main key is in `buffer` into `buffer`: 0, -5 not
 * found. The Ext form also writes the record's byte position in the data
 * file to *position. */
QEL_EXPORT int32_t IdxRead(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxReadExt(int32_t task, int32_t file, void* buffer, int32_t* position);
/* Adds the record in `buffer` with all its keys: 0; -9 failed (its main key
 * exists, the disk is full: nothing changed), -12 a variable-length record
 * whose length is bad or does not hold all its keys, -24 the local part of a
 * linked file is not open. The Ext form writes the new position. */
QEL_EXPORT int32_t IdxWrite(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxWriteExt(int32_t task, int32_t file, void* buffer, int32_t* position);
/* Replaces the record with the main key in `buffer` by the buffer, keys kept
 * in step: 0, -5 not found (or the change failed: nothing changed), -24
 * local part not open. The Ext form writes the record's position. */
QEL_EXPORT int32_t IdxRewrite(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxRewriteExt(int32_t task, int32_t file, void* buffer, int32_t* position);
/* As IdxRewriteExt, and writes the record when it is missing. */
QEL_EXPORT int32_t IdxReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position);
/* Deletes the record with the main key in `buffer` and its keys: 0, -5 not
 * found, -24 local part not open, -100 any other failure (nothing changed). */
QEL_EXPORT int32_t IdxDelete(int32_t task, int32_t file, void* buffer);
/* Gives key `keyNo` of the record with the main key in `buffer` the value
 * `newKeyValue` (the key's length in bytes) and rewrites it: 0; -9 a new main
 * key that exists already, -5 not found, -24 local part not open, -100 other. */
QEL_EXPORT int32_t IdxChangeKey(int32_t task, int32_t file, int32_t keyNo, const void* newKeyValue, void* buffer);

/* ---- Key positioning and reading (key numbers 1..60) --------------------- */

/* Positions key `keyNo` at the first entry greater than, equal to, or greater
 * than or equal to the key's bytes in `buffer` (nothing is read; filters
 * apply to the reads that follow): 0; -6 (greater, greater or equal) or -5
 * (equal) when there is none. A key number the file lacks: -105. */
QEL_EXPORT int32_t IdxStartGroesser(int32_t task, int32_t file, void* buffer, int32_t keyNo);
QEL_EXPORT int32_t IdxStartGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo);
QEL_EXPORT int32_t IdxStartGroeGleich(int32_t task, int32_t file, void* buffer, int32_t keyNo);
/* Reads the next record in the started key's order that passes the filters
 * into `buffer`: 0, -6 none (the end, or a range on the key was passed). The
 * Ext form writes the record's position. */
QEL_EXPORT int32_t IdxReadNext(int32_t task, int32_t file, void* buffer);
QEL_EXPORT int32_t IdxReadNextExt(int32_t task, int32_t file, void* buffer, int32_t* position);
/* The same backwards: 0, -6. */
QEL_EXPORT int32_t IdxReadPrev(int32_t task, int32_t file, void* buffer);
/* flag 1: equal keys in ascending positions (what IdxReadPrev passes). */
QEL_EXPORT int32_t IdxReadPrevExt(int32_t task, int32_t file, void* buffer, uint8_t flag, int32_t* position);
/* Starts key `keyNo` at the key's bytes in `buffer` (greater or equal), steps
 * n - 1 entries without reading and reads the next record that passes the
 * filters (the n-th from the start): 0, -6. The Ext form writes its position. */
QEL_EXPORT int32_t IdxReadNextAbsolute(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer);
QEL_EXPORT int32_t IdxReadNextAbsoluteExt(int32_t task, int32_t file, int32_t keyNo, int32_t n, void* buffer,
                                          int32_t* position);
/* Fills a window of a scrolling table of `capacity` rows over the key range
 * from the key in `startRecord` to `endKey`: answers the range's count, puts
 * the ordinal of `currentKey` (null: none) in *currentOrdinal and the top
 * row's in *topOrdinal, and reads the top row's record into `startRecord`. */
QEL_EXPORT int32_t IdxExtTableInitFunc(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                       const void* currentKey, const void* endKey, int32_t capacity,
                                       int32_t* currentOrdinal, int32_t* topOrdinal);

/* ---- Counts and boost mode ------------------------------------------------ */

/* The number of records (entries of key 1; filters do not apply): the count;
 * -100 the count could not start, -3 the file is not open. */
QEL_EXPORT int32_t IdxGetRecCount(int32_t task, int32_t file);
/* The number of entries of key `keyNo` from the key in `startRecord` up to
 * `endKey` (compared in the key's order; filters do not apply): the count. */
QEL_EXPORT int32_t IdxGetRecCountInRange(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                         const void* endKey);
/* The same; *ordinal counts the entries up to and including the record at
 * byte position `position` (all when none is; -1 when the range could not
 * start). position -1: as IdxGetRecCountInRange. */
QEL_EXPORT int32_t IdxGetRecCountInRangeExt(int32_t task, int32_t file, int32_t keyNo, void* startRecord,
                                            const void* endKey, int32_t position, int32_t* ordinal);
/* Switches the task's index cache and the file to boost mode (for a long
 * read) and answers the range count as IdxGetRecCountInRange. */
QEL_EXPORT int32_t IdxBoostStart(int32_t task, int32_t file, int32_t keyNo, void* startRecord, const void* endKey);
/* Ends boost mode for the task's cache and all its files. No result. */
QEL_EXPORT void IdxBoostEnd(int32_t task, int32_t unused);

/* ---- Filters ---------------------------------------------------------------- */

/* Adds to filter group `filterNo` (created when new) the range startValue ..
 * endValue of the record field at `offset` (from 0) of `length` bytes
 * (1..255; both values are `length` bytes). kind: "N" a little-endian
 * number, any other letter raw bytes. A record passes when every range of one
 * group holds. 0, or -10 when the range was not added (bad length or offset,
 * null values). */
QEL_EXPORT int32_t IdxSetFilter(int32_t task, int32_t file, int32_t filterNo, const void* startValue,
                                const void* endValue, int32_t offset, int32_t length, uint8_t kind);
/* Removes every filter of the file: 0. */
QEL_EXPORT int32_t IdxClearFilters(int32_t task, int32_t file);
/* Detaches the filter chain, leaving the file without filter: its handle (an
 * index, never a pointer) for IdxSetOldFilter, 0 on failure. */
QEL_EXPORT int32_t IdxNewFilter(int32_t task, int32_t file);
/* Frees the current chain and puts back the chain of `filterHandle` (from
 * IdxNewFilter; an unknown handle is reported). No result. */
QEL_EXPORT void IdxSetOldFilter(int32_t task, int32_t file, int32_t filterHandle);

/* ---- Locks ---------------------------------------------------------------- */

/* Locks the record with the main key in `buffer` against every other task,
 * program and workstation (until IdxUnlockRec, the file's close or the
 * program's end): 0, -5 not found, -7 locked by another, -100 other. */
QEL_EXPORT int32_t IdxLockRec(int32_t task, int32_t file, void* buffer);
/* Releases the task's lock of that record: 0, -5 not found, -100 other. */
QEL_EXPORT int32_t IdxUnlockRec(int32_t task, int32_t file, void* buffer);
/* Holds the file's transaction lock (forWrite nonzero: the write lock, else
 * the read lock) across calls until IdxDangerUnLockFileExclusiv, with the
 * data page cache on: -1 held, 0 not (held already, unknown file, failure). */
QEL_EXPORT int32_t IdxDangerLockFileExclusiv(int32_t task, int32_t file, int32_t forWrite);
/* Ends that hold. No result. */
QEL_EXPORT void IdxDangerUnLockFileExclusiv(int32_t task, int32_t file);
/* Empties the task's record lock file (a repair), only while this program
 * holds the only-one-app lock: -1 done, 0 not. */
QEL_EXPORT int32_t CreateNewLockFile(int32_t task);
/* Accepted and ignored (kept for older callers): -1, -1, nothing. */
QEL_EXPORT int32_t IdxLockFileExclusiv(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxLockFileExclusivExt(int32_t task, int32_t file, int32_t wait);
QEL_EXPORT void IdxUnLockFileExclusiv(int32_t task, int32_t file);

/* ---- Header values and file numbers ------------------------------------- */

/* Values of the open file: record length, file number (both forms answer
 * the same), file version, the file version as first asked (later calls
 * answer that value), and the data file's size in bytes (-1 not open). */
QEL_EXPORT int32_t IdxGetRecLength(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileNo(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileNoAsLongInt(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileVers(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetLastReadFileVersion(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetFileSize(int32_t task, int32_t file);
/* Linked files: 1 when the local part is open (a plain file: always), resp.
 * when the last record read came from the shared part (a plain file: never);
 * else 0. */
QEL_EXPORT int32_t IdxGetIsLokalOpen(int32_t task, int32_t file);
QEL_EXPORT int32_t IdxGetLastReadWasCD(int32_t task, int32_t file);
/* Fill the caller's header record (layout above) with the file's current
 * header: 0. The two are the same call. */
QEL_EXPORT int32_t IdxGetHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header);
QEL_EXPORT int32_t IdxGetCachedHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header);
/* Writes the file version into the header: the file's answer (0 when the
 * write failed), -24 local part not open. */
QEL_EXPORT int32_t IdxSetFileVers(int32_t task, int32_t file, int32_t version);
/* Closes the task's idle handles, then sets the open file's number in memory
 * only (the file keeps its own): 0. */
QEL_EXPORT int32_t IdxSetFileNoAsLongInt(int32_t task, int32_t file, int32_t fileNo);
/* Writes a new file number into the header; every other opening of the same
 * file in this process takes it too: 0, -24 local part not open, -100 other. */
QEL_EXPORT int32_t IdxWriteNewFileNo(int32_t task, int32_t file, int32_t fileNo);
/* No longer supported: shows so, answers -1; its three arguments are ignored. */
QEL_EXPORT int32_t IdxSetFileNo(int32_t task, int32_t file, int32_t fileNo);

/* ---- Network ---------------------------------------------------------------- */

/* -1 when the engine's network flag is set, else 0 (also on a failure). */
QEL_EXPORT int32_t IdxNetworkIsInstalled(void);
/* Sets (on nonzero) or clears the network flag; the other two are unused. */
QEL_EXPORT void IdxSetNetworkIsInstalled(int32_t unused1, int32_t on, int32_t unused2);
/* Copies the network user name into buffer (size bytes, zero-terminated; a
 * longer name is cut; nothing for a null buffer or size 0 or less). */
QEL_EXPORT void IdxGetNetworkName(char* buffer, int32_t size);
/* The network id of this workstation, -100 on a failure. */
QEL_EXPORT int32_t IdxGetNetworkId(void);

/* ---- Index cache -------------------------------------------------------------- */

/* Sets / answers the task's number of cached index pages (-102 unknown task). */
QEL_EXPORT void IdxSetMaxCachePages(int32_t task, int32_t pages);
QEL_EXPORT int32_t IdxGetMaxCachePages(int32_t task);
/* Writes the task's changed index pages and closes the handles of its files
 * that hold no lock (reopened on their next use). flag nonzero: no flush
 * while one runs already. An unknown task is no error. No result. */
QEL_EXPORT void IdxCloseTemp(int32_t task);
QEL_EXPORT void IdxCloseTempExt(int32_t task, int32_t flag);

/* ---- Semaphores, applications and task lock files ---------------------------- */

/* The counter file `name` beside the task's lock file: its value, -1 on a
 * failure, an unknown task, or a name that is one of the engine's own files
 * or a file that is no counter. */
QEL_EXPORT int32_t GetSemaphorVal(int32_t task, const char* name);
/* Adds `delta` to that counter under the engine's lock: -1 done, 0 not. */
QEL_EXPORT int32_t AddSemaphorVal(int32_t task, const char* name, int32_t delta);
/* The number of active applications on the task's lock file ("VORNIXS.APP"),
 * -1 on a failure or an unknown task. */
QEL_EXPORT int32_t GetAnzActiveApp(int32_t task);
/* Takes the only-one-app lock ("VORNIXS.LOK"; only while this program is the
 * one active application; no other program can register while it is held)
 * and gives it back: -1 done, 0 not. SetOnlyOneApp waits up to 500 ms for
 * the lock file, LockDLLBrisko not at all. */
QEL_EXPORT int32_t SetOnlyOneApp(int32_t task);
QEL_EXPORT int32_t ClearOnlyOneApp(int32_t task);
QEL_EXPORT int32_t LockDLLBrisko(int32_t task);
QEL_EXPORT int32_t ClearDLLBrisko(int32_t task);
/* Takes (waiting up to 500 ms) / gives back the task lock file "<name>.LOK"
 * beside the lock file, held by a lock on its first byte: -1 done, 0 not
 * (held by another, or not held by the task). */
QEL_EXPORT int32_t CreateTaskLockFile(int32_t task, const char* name);
QEL_EXPORT int32_t FreeTaskLockFile(int32_t task, const char* name);

/* ---- Switches and diagnostics ------------------------------------------------ */

/* Silent switch on (flag != 0: the engine's messages only logged, no box) or
 * off; answers the previous setting, -1/0. */
QEL_EXPORT int32_t IdxVorxSetDoMsgBoxLogSilent(uint8_t flag);
/* The engine's version: 65541 ($10005). */
QEL_EXPORT int32_t GetDLLVersion(void);
/* Copies "direkt" into buffer (size bytes, zero-terminated, cut when it does
 * not fit); answers 6. */
QEL_EXPORT int32_t IdxGetVersionsInfo(char* buffer, int32_t size);
/* 0: the engine serves one thread of a process at a time. */
QEL_EXPORT int32_t IdxGetIsMultiThreadVornixs(void);
/* Diagnostics with message boxes: every other open file of the process with
 * this file's number says so (until one is answered "no"); TestDublNo shows
 * the number of handles the process keeps for the task. No results. */
QEL_EXPORT void IdxShowSameFiles(int32_t task, int32_t file);
QEL_EXPORT void TestDublNo(int32_t task);

/* ---- Accepted and ignored ------------------------------------------------------ */

/* Kept for callers built against earlier engines; each only takes its
 * arguments. Results: SetShowWrite, IdxSetUseCommandQueue,
 * IdxFlushCommandQueue and IdxGetRecCountInBurstList 0, IdxStartBurstMode -1. */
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

/*
 * Keeps the file error state of each task in a map keyed by task number, made on first use. It
 * also turns platform error numbers into work error codes and message text. SetFileError and
 * SetDosError record an error, TakeWorkError, PeekWorkError and GetErrorPair read it, and
 * SetErrorPair and SetErrorSilently overwrite it without showing anything. An error that nobody
 * took is shown when the next one is recorded. Showing needs both the caller's show argument and
 * the task's show flag.
 */
#include "engine/io/FileErrors.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"

namespace {

using EntryMap = std::unordered_map<int32_t, TaskFileEntry>;

// Made on first use, freed by FreeTaskEntries (library unload).
EntryMap* g_entries = nullptr;

// After FreeTaskEntries the next call makes a new, empty map.
EntryMap& Entries() {
  if (g_entries == nullptr) g_entries = new EntryMap();
  return *g_entries;
}

// Indexed by work error code: entry 0 is empty, and the 31 entries cover codes 0 to 30.
const char* const kTexts[31] = {
    "",
    "Unbekanntes Datei-Handle ! ",
    "Datei bereits geoeffnet ! ",
    "Unbekannter DOS-Fehler  ! ",
    "File-Sharing nicht installiert !",
    "Datei nicht gefunden ! ",
    "Pfad nicht gefunden ! ",
    "Keine freien Handles vorhanden !",
    "Zugriff verweigert ! ",
    "Falscher Zugriff-Modus ! ",
    "Datei ist nicht geoeffnet ! ",
    "Fehler beim Schreiben !",
    "Zuwenig Speicher zum Datei oeffnen !",
    "Zuviele offene Dateien !",
    "Datei kann nur einmal geoeffnet werden !",
    "Fehler beim Lesen !",
    "Datei ist gelockt !",
    "Disk ist voll !",
    "Falsche Bearbeitung fuer Open-Modus !",
    "Fehler in Index-Verarbeitung !",
    "Haupkey kann nicht mehrmals eingefuegt werden !",
    "Record nicht gefunden !",
    "Key ist nicht gestartet !",
    "Lesen ueber Dateiende !",
    "DefFile ist ungueltig !",
    "Record ist bereits vorhanden !",
    "Record ist gelockt !",
    "Kann IndexBlock nicht l\xF6schen !",
    "IndexFile ist zerst\xF6rt !",
    "Fehler beim Lesen des Index-Fileheaders !",
    "Fehler beim Seek in Indexfile !",
};

// Pads with spaces on the left to the width; 7 at width 4 gives "   7", and a wider number is not
// cut.
AnsiString RightAligned(int32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

}  // namespace

// Looking up a task makes its entry if there is none, so even a peek at an unknown task adds an
// entry with code 0.
TaskFileEntry& FindTaskEntry(int32_t task) {
  auto [it, inserted] = Entries().try_emplace(task);
  if (inserted) it->second.task = task;
  return it->second;
}

void ForgetTaskEntry(int32_t task) { Entries().erase(task); }

void FreeTaskEntries() { delete std::exchange(g_entries, nullptr); }

// Every Windows error not listed maps to the unknown DOS error code; 0 maps to no error.
int32_t MapDosError(uint32_t windows_error) {
  switch (windows_error) {
    case 0: return kWeNone;
    case 1: return kWeNoSharing;
    case 2: return kWeFileNotFound;
    case 3: return kWePathNotFound;
    case 4: return kWeNoFreeHandles;
    case 5: return kWeAccessDenied;
    case 6: return kWeFileNotOpen;
    case 12: return kWeWrongAccessMode;
    case 33: return kWeLocked;
    case 255: return kWeAlreadyOpen;
    default: return kWeUnknownDosError;
  }
}

// Codes outside 1 to 30 get empty text.
AnsiString WorkErrorText(int32_t code) { return code >= 1 && code <= 30 ? kTexts[code] : ""; }

// Only codes 2 to 30 get their text, so code 1 shows just its number. Code 5 with function 3 gives
// "Vornixs->Fehler :    5  " plus the text for 5, then " Func :    3".
AnsiString WorkErrorMessage(int32_t code, int32_t function) {
  AnsiString text = "Vornixs->Fehler : " + RightAligned(code, 4);
  if (code >= 2 && code <= 30) text += "  " + WorkErrorText(code);
  text += " Func : " + RightAligned(function, 4);
  return text;
}

void ShowErrorNow(int32_t /*task*/, const AnsiString& file, int32_t code, int32_t function) {
  ShowError(engine_log::GetLogger("qel.vornixs.multfile.fileerrors"), WorkErrorMessage(code, function), file,
            platform::kMbOk | platform::kMbIconError);
}

// An older error still pending is shown under its own file and function before the new one
// replaces it. The system error is zeroed here, and SetDosError fills it in after this call.
void SetFileError(int32_t task, const AnsiString& file, bool show, int32_t code, int32_t function) {
  FileErrors& e = FindTaskEntry(task).errors;
  if (e.FErrorCode != 0) {
    // Pending since an earlier operation that never took it.
    int32_t pending = e.FErrorCode;
    e.FErrorCode = 0;
    ShowErrorNow(task, e.FFileName, pending, e.FFunction);
  }
  e.FErrorCode = code;
  e.FFunction = function;
  e.FSystemError = 0;
  e.FFileName = file.empty() ? AnsiString("UnKnown File") : file;
  if (code != 0 && show && e.FShow) ShowErrorNow(task, e.FFileName, code, function);
}

// Set after SetFileError, because that call clears it.
void SetDosError(int32_t task, const AnsiString& file, bool show, uint32_t windows_error, int32_t function) {
  SetFileError(task, file, show, MapDosError(windows_error), function);
  FindTaskEntry(task).errors.FSystemError = windows_error;
}

int32_t TakeWorkError(int32_t task) {
  FileErrors& e = FindTaskEntry(task).errors;
  int32_t code = e.FErrorCode;
  e.FErrorCode = 0;
  return code;
}

int32_t PeekWorkError(int32_t task) { return FindTaskEntry(task).errors.FErrorCode; }

// Answers 0 once the work error has been taken or cleared, although the old system number is still
// stored.
uint32_t PeekSystemError(int32_t task) {
  const FileErrors& e = FindTaskEntry(task).errors;
  return e.FErrorCode != 0 ? e.FSystemError : 0;
}

ErrorPair GetErrorPair(int32_t task) {
  const FileErrors& e = FindTaskEntry(task).errors;
  return ErrorPair{e.FErrorCode, e.FFunction};
}

// Replaces a pending error without showing it, and leaves the file name and the system error as
// they were.
void SetErrorPair(int32_t task, ErrorPair pair) {
  FileErrors& e = FindTaskEntry(task).errors;
  e.FErrorCode = pair.code;
  e.FFunction = pair.function;
}

void SetErrorSilently(int32_t task, int32_t function, int32_t code) { SetErrorPair(task, ErrorPair{code, function}); }

// Answers the old flag so that the caller can put it back.
bool SetShowFlag(int32_t task, bool flag) {
  FileErrors& e = FindTaskEntry(task).errors;
  bool old = e.FShow;
  e.FShow = flag;
  return old;
}

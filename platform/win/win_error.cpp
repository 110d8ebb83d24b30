/*
 * Keeps the calling thread's last error in Windows numbering, turns POSIX errno values into those
 * numbers, and gives the German message text for a number. A failing platform call hands its errno
 * to SetLastErrorFromErrno, which maps it through MapErrno and stores the result. Callers later
 * read it with GetLastError and may turn it into text with ErrorMessageText. The only shared state
 * is the thread-local number, so one thread's failure never shows up in another thread's last
 * error.
 */
#include "platform/win/win_error.h"

#include <cerrno>

namespace platform {

namespace {
// Each thread gets its own copy, starting at 0 (kErrorSuccess) until a call on that thread sets
// it.
thread_local uint32_t t_last_error = 0;
}

uint32_t GetLastError() { return t_last_error; }

void SetLastError(uint32_t error) { t_last_error = error; }

// Several errno values share one Windows number, so the number cannot be mapped back to errno.
// Example: EACCES, EPERM, EROFS and EISDIR all give 5.
uint32_t MapErrno(int err) {
  switch (err) {
    // Callers map errno only after a call has failed, so errno 0 still yields a non-zero number
    // (31) rather than 0, which would read as success.
    case 0: return kErrorGenFailure;  // a failure with no reason is still a failure
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    // A directory opened for writing fails with EISDIR, and this counts it as access denied, just
    // like a missing permission.
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EPIPE: return kErrorBrokenPipe;
    case ETIMEDOUT: return kErrorTimeout;
    // EAGAIN, e.g. from a lock that another process holds, becomes the lock violation 33.
    case EAGAIN: return kErrorLockViolation;
    case ETXTBSY: return kErrorSharingViolation;  // a running program's file, which Windows keeps in use too
    case EIO: return kErrorGenFailure;
    // A move across file systems (EXDEV) becomes 21.
    case EXDEV: return kErrorNotReady;
    // Every errno not listed above gives 31, so the result is never 0.
    default: return kErrorGenFailure;
  }
}

// The caller passes errno itself, so it must take the value before any other call can change it.
// Returning the mapped number lets a failing function set the last error and return it in one
// step.
uint32_t SetLastErrorFromErrno(int err) {
  uint32_t mapped = MapErrno(err);
  t_last_error = mapped;
  return mapped;
}

}  // namespace platform

namespace platform {

// Looks the number up in a fixed table and returns a copy of its text. Example: 32 gives the
// sharing-violation sentence, and 9 gives an empty string because the table has no row for it.
std::string ErrorMessageText(uint32_t error) {
  struct Text {
    uint32_t error;
    const char* text;
  };
  // The table is built once and shared by all threads; it is only read. Row order does not matter
  // to the lookup, but if a number appeared twice, its first row would win.
  static const Text kTexts[] = {
      {kErrorSuccess, "Der Vorgang wurde erfolgreich beendet."},
      {kErrorInvalidFunction, "Unzulässige Funktion."},
      {kErrorFileNotFound, "Das System kann die angegebene Datei nicht finden."},
      {kErrorPathNotFound, "Das System kann den angegebenen Pfad nicht finden."},
      {kErrorTooManyOpenFiles, "Das System kann die Datei nicht öffnen."},
      {kErrorAccessDenied, "Zugriff verweigert"},
      {kErrorInvalidHandle, "Das Handle ist ungültig."},
      {kErrorNotEnoughMemory, "Es ist nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
      {kErrorInvalidDrive, "Das System kann das angegebene Laufwerk nicht finden."},
      {kErrorNotSameDevice, "Das System kann die Datei nicht auf ein anderes Laufwerk verschieben."},
      {kErrorNotReady, "Das Gerät ist nicht bereit."},
      {kErrorWriteFault, "Das System kann nicht auf das angegebene Gerät schreiben."},
      {kErrorReadFault, "Das System kann nicht von dem angegebenen Gerät lesen."},
      {kErrorGenFailure, "Ein an das System angeschlossenes Gerät funktioniert nicht."},
      {kErrorSharingViolation,
       "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
      {kErrorLockViolation,
       "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat."},
      {kErrorHandleEof, "Das Ende der Datei wurde erreicht."},
      {kErrorBadNetPath, "Der Netzwerkpfad wurde nicht gefunden."},
      {kErrorFileExists, "Die Datei ist vorhanden."},
      {kErrorInvalidParameter, "Falscher Parameter."},
      {kErrorBrokenPipe, "Die Pipe wurde beendet."},
      {kErrorDiskFull, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
      {kErrorInsufficientBuffer, "Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
      {kErrorInvalidName, "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch."},
      {kErrorModNotFound, "Das angegebene Modul wurde nicht gefunden."},
      {kErrorProcNotFound, "Die angegebene Prozedur wurde nicht gefunden."},
      {kErrorNegativeSeek, "Es wurde versucht, den Dateizeiger vor den Anfang der Datei zu verschieben."},
      {kErrorDirNotEmpty, "Das Verzeichnis ist nicht leer."},
      {kErrorNotLocked, "Der Bereich ist bereits entsperrt."},
      {kErrorBadPathName, "Der angegebene Pfad ist ungültig."},
      {kErrorAlreadyExists, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
      {kErrorFilenameExcedRange, "Der Dateiname oder die Erweiterung ist zu lang."},
      {kErrorMoreData, "Weitere Daten sind verfügbar."},
      {kErrorDirectory, "Der Verzeichnisname ist ungültig."},
      {kErrorWaitTimeout, "Der Wartevorgang wurde abgebrochen."},
      {kErrorNoMoreItems, "Es sind keine weiteren Daten verfügbar."},
      {kErrorNotOwner, "Es wurde versucht, einen Mutex freizugeben, der nicht im Besitz des Aufrufers ist."},
      {kErrorStoppedOnSymlink, "Der Vorgang wurde beim Erreichen einer symbolischen Verknüpfung beendet."},
      {kErrorTimeout, "Dieser Vorgang wurde wegen Ablauf der Zeitlimitperiode zurückgegeben."},
      {kErrorCantAccessFile, "Das System kann nicht auf die Datei zugreifen."},
      {kErrorResourceTypeNotFound, "Der angegebene Ressourcentyp wurde in der Imagedatei nicht gefunden."},
  };
  // This is a linear scan, which is adequate for a table of about forty rows that is consulted
  // only when a message is built.
  for (const Text& t : kTexts)
    if (t.error == error) return t.text;
  // An unknown number yields an empty text rather than a generic one, so callers can tell that the
  // table has no entry for it.
  return std::string();
}

}  // namespace platform

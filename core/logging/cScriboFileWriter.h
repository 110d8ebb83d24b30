// The file writer ("FileWriter"): appends the lines of each event to a log
// file, and rotates it by size.
//
// File format: 8-bit Windows-1252 text, each line ended by CR LF; characters
// that Windows-1252 cannot hold are written as "?".
//
// Each event opens the file, writes all its lines, checks the rotation and
// closes the file, so other processes can read and rotate it between events.
// The file is opened without sharing: two processes that log to one file
// take turns, and their lines never interleave. An open that fails because
// another process holds the file (error 32 or 33) is tried again every 10 ms
// (pumping the program's messages) for 4999 ms; then the error passes on with
// " (<file name>)" appended, and the writer turns fatal. Any other failure
// (no right to write the file or its folder) is not waited for: the writer
// says so once on stderr and writes nothing more (EScriboOutputUnavailable),
// and the program goes on.
//
// Rotation: when "size" is not -1 and the file is larger than "size" bytes
// after an event (a negative size other than -1 rotates after every event),
// the backups are the file name with its extension replaced by a number
// ("menu.SCRIBO" -> "menu.1" ... "menu.5"): the oldest ("backups") is
// deleted, k is renamed to k + 1 from the oldest down, and the contents of
// the file become backup 1, so backup 1 holds the newest rotated lines. The
// rotation runs while the event's writer still holds the file: the contents
// are copied into a new backup 1 and the file is emptied, so the log file
// itself is never renamed while another process may be opening it, and two
// processes never rotate the same contents twice. "backups" below 1 counts as
// 1 (the file is still rotated, into its one backup). A rename of a backup is
// tried again for 2500 ms while the backup is in use (error 32); any other
// failure raises "Error on rename <old>=><new> Err=<n>".
//
// Keys: "file" (the name; a doubled backslash counts as one, except the two
// of a network path), "backups" (5), "size" (-1: no rotation), "tusAppend"
// ("false" empties the file at configuration time).
#pragma once

#include <memory>

#include "core/files/cWin32File.h"
#include "core/logging/cScriboWriter.h"

class cScriboFileWriter : public cScriboWriter {
 public:
  // Separator " - ", one line per line of the event text. A writer created
  // with a file name and Append off empties that file.
  explicit cScriboFileWriter(String Name = u"FileWriter", String FileName = String(), bool Append = true);
  ~cScriboFileWriter() override;

  const String& FileName() const { return FFileName; }
  // Sets the name (doubled backslashes undone, see above).
  void SetFileName(StringView FileName);
  // The name with the module's folder written as "${progpath}" (compared
  // without regard to case); the setter accepts such a name back.
  String tusFileName() const;
  void SettusFileName(StringView FileName);
  int32_t Archivs() const { return FArchivs; }
  void SetArchivs(int32_t Backups) { FArchivs = Backups; }
  int64_t Size() const { return FSize; }
  void SetSize(int64_t Size) { FSize = Size; }
  bool Append() const { return FAppend; }

  void InternWrite(const String& Line) override;
  void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) override;
  std::unique_ptr<cScriboWriter> doClone() const override;
  void doConfig(const cScriboSubProperties& Props) override;
  String doSetProperty(const String& Name, const String& Value) override;
  // The writer's keys and "file" (as tusFileName), "tusAppend", "backups", "size".
  void doGetProperties(cScriboProperties& Props) const override;
  String doGetViewText() const override;
  String KindName() const override { return u"FileWriter"; }

  // Starts the log viewer with the file as its one argument (never through
  // a shell); true when it was started.
  bool doShowWriterData() override;
  // Empties the file; true.
  bool doEraseWriterData() override;

  // The viewer program of doShowWriterData (default "/usr/bin/xdg-open").
  static void SetViewerProgram(String Program);
  static const String& ViewerProgram();

  // The name of backup k.
  String BackupName(int32_t k) const;

 private:
  void OpenLogFile();
  void CloseLogFile();
  void EmptyFile();
  void Rotate();
  void RenameWithRetry(const String& From, const String& To);
  void CopyToNewBackup(const String& Backup);
  String ProgPath() const;

  String FFileName;
  int32_t FArchivs = 5;
  int64_t FSize = -1;
  bool FAppend = true;
  std::unique_ptr<cWin32File> FFile;  // open only while an event is written
};

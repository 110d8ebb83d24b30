// Fuzz target: the reader of the patcher's replacement notes
// (patcher/replacement/ReplacementNoteText.h, patcher/replacement/ReplacementNote.h). Any
// bytes are the note "0.REPLACE" that somebody left in the data folder
// C:\OFF (a folder of the work folder; C:\PROG beside it holds a file that
// must never change). The text reader must accept only a note whose names
// all lie in C:\OFF in the replacement's forms, and read what it accepted
// written out again to the same names. The note as a file, taken over as
// the next run takes it, must come out as the text reader says, and a
// refused one is set aside under a name that says so, with nothing else of
// either folder touched.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "fuzz/fuzz_support.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/replacement/ReplacementNote.h"
#include "patcher/replacement/ReplacementNoteText.h"
#include "platform/path.h"

namespace {

const String kFolder = u"C:\\OFF\\";
const String kNote = u"0.REPLACE";
const char kKept[] = "the program folder's file";

// The native folders of C:\OFF and C:\PROG, made once.
struct Folders {
  std::string off, prog;
};
const Folders& Prepare() {
  static Folders folders = [] {
    Folders f;
    const std::string drive = qelfuzz::WorkFolder() + "/c";
    std::filesystem::create_directories(drive + "/OFF");
    std::filesystem::create_directories(drive + "/PROG");
    qelfuzz::Check(platform::SetDriveMapping("C", drive), "cannot map the drive");
    f.off = drive + "/OFF";
    f.prog = drive + "/PROG";
    std::ofstream(f.prog + "/VORNIX.DAT", std::ios::binary) << kKept;
    return f;
  }();
  return folders;
}

// Whether the name is the folder and exactly that file name.
bool InFolder(const String& name, const String& file) { return name == kFolder + file; }

// The promises of an accepted note.
void CheckAccepted(const ReplacementNames& n) {
  qelfuzz::Check(InFolder(n.tempDat, u"0.DAT") && InFolder(n.tempIdx, u"0.idx"), "a temporary file not the note's own");
  if (!n.moving) {
    qelfuzz::Check(n.originalDat.empty() && n.backupDat.empty() && n.item.testVal.empty(), "Filling with more names");
    return;
  }
  const String backup = ExtractFileName(n.backupDat);
  const int32_t number = NumberOfName(backup, u".DAT");
  qelfuzz::Check(number > 0 && InFolder(n.backupDat, backup) &&
                     InFolder(n.backupIdx, SetFileExt(backup, u".idx")),
                 "a backup not numbered in the folder");
  const String original = ExtractFileName(n.originalDat);
  qelfuzz::Check(InFolder(n.originalDat, original) && InFolder(n.originalIdx, SetFileExt(original, u".idx")) &&
                     original.size() > 4 && original.find_first_of(u"\\/:*?") == String::npos &&
                     LowerCase(original) != u"0.dat" && LowerCase(original) != LowerCase(backup),
                 "an original outside the folder or one of the replacement's own files");
  if (n.item.lastStep)
    qelfuzz::Check(!n.item.testVal.empty() && cPatchInfo::canRecord(n.item.testVal) && !n.item.doneList.empty(),
                   "a last step whose item no done list can hold");
}

bool SameNames(const ReplacementNames& a, const ReplacementNames& b) {
  return a.moving == b.moving && a.tempDat == b.tempDat && a.tempIdx == b.tempIdx && a.originalDat == b.originalDat &&
         a.originalIdx == b.originalIdx && a.backupDat == b.backupDat && a.backupIdx == b.backupIdx &&
         a.fileNo == b.fileNo && a.item.testVal == b.item.testVal && a.item.doneList == b.item.doneList &&
         a.item.lastStep == b.item.lastStep;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int fuzz_replacement_note(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  const Folders& folders = Prepare();
  const std::string text(reinterpret_cast<const char*>(data), size);

  const NoteReading reading = ReadReplacementNote(text, kFolder, kNote);
  qelfuzz::Check(reading.accepted == reading.refusal.empty(), "a refusal without its reason");
  if (reading.accepted) {
    CheckAccepted(reading.names);
    const NoteReading again = ReadReplacementNote(FormatReplacementNote(reading.names), kFolder, kNote);
    qelfuzz::Check(again.accepted && SameNames(again.names, reading.names), "written out, it reads otherwise");
  }

  // The same bytes as the note of the folder, taken over.
  const std::string notePath = folders.off + "/0.REPLACE";
  std::ofstream(notePath, std::ios::binary | std::ios::trunc) << text;
  ReplacementNote note;
  const ReplacementNote::Found found = note.takeOver(kFolder + kNote);
  if (reading.accepted) {
    qelfuzz::Check(found == ReplacementNote::Found::kTaken && SameNames(note.names(), reading.names),
                   "the file reads otherwise than its text");
    note.remove();
  } else {
    qelfuzz::Check(found == ReplacementNote::Found::kRefused, "a refused text taken over");
    const String aside = note.setAside();
    qelfuzz::Check(aside == kFolder + u"0.REPLACE.refused" && ReadAll(folders.off + "/0.REPLACE.refused") == text,
                   "not set aside as it was");
    std::filesystem::remove(folders.off + "/0.REPLACE.refused");
  }
  qelfuzz::Check(std::filesystem::is_empty(folders.off), "a file of the data folder left or made");
  qelfuzz::Check(ReadAll(folders.prog + "/VORNIX.DAT") == kKept, "the program folder's file changed");
  return 0;
}

#include "updater/cSetupExtractor.h"

#include <map>
#include <memory>

#include "core/cmdline/cQELCommandLineV2.h"
#include "core/config/TCustomIniFile.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/staged_file.h"
#include "platform/test_stop.h"
#include "platform/ui_hooks.h"
#include "updater/update_journal.h"
#include "platform/win/win_error.h"
#include "platform/codec/zip_reader.h"
#include "updater/UpdateItemTarget.h"

namespace {

constexpr uint32_t kWaitStepMs = 100;
constexpr uint64_t kWaitLimitMs = 2000;

void InfoBox(const String& text, const String& caption = String()) {
  platform::MessageBox(text, caption, platform::kMbOk | platform::kMbIconInformation);
}

// The largest update package the installation in the native folder takes:
// "MaxPackageSize" (MB) of section [DataLoader] of its "menu.ini", as the
// menu's data loader reads it (below 1, or missing: 4096 MB). It bounds the
// journal of an interrupted update.
int64_t MaxPackageBytes(const std::string& nativeDest) {
  constexpr int64_t kDefaultBytes = int64_t{4096} << 20;
  TIniFile ini(Utf8ToUnicode(nativeDest + "/menu.ini"));
  const int32_t megaBytes = ini.ReadInteger(u"DataLoader", u"MaxPackageSize", 0);
  return megaBytes < 1 ? kDefaultBytes : int64_t{megaBytes} << 20;
}

// The native folder of destDir; false when it cannot be resolved.
bool NativeFolder(const String& destDir, std::string* native) {
  return platform::ResolvePath(UnicodeToUtf8(destDir), native);
}

// The item's target as its box names it: the native path it goes to, or for
// a refused name the folder joined with that name.
String ShownTarget(const std::string& nativeDest, const std::string& storedName) {
  std::string target;
  if (updateItemTarget(nativeDest, storedName, &target)) return Utf8ToUnicode(target);
  std::string name = storedName;
  for (char& c : name)
    if (c == '\\') c = '/';
  return Utf8ToUnicode(nativeDest + "/" + name);
}

// One item on its way: staged beside its target until every item read soundly.
struct PendingItem {
  int64_t index;
  String shownTarget;
  std::string target;
  std::unique_ptr<platform::StagedFile> staged;
};

// The staged items by their target without regard to case: names that
// differ only in case are one file (the platform finds files without regard
// to case), the later item replacing the earlier under the earlier's name.
using StagedByName = std::map<String, size_t>;

String FoldedName(const std::string& nativeTarget) { return UpperCase(Utf8ToUnicode(nativeTarget)); }

// What staging an item came to.
enum class StageResult { kStaged, kFolder, kItemFailed, kPackageDamaged };

StageResult StageItem(platform::ZipReader& zip, int64_t index, const std::string& nativeDest,
                      platform::UpdateJournal& journal, std::vector<PendingItem>& staged, const StagedByName& byName,
                      PendingItem* pending) {
  platform::ZipItem item;
  if (!zip.Item(index, &item)) return StageResult::kPackageDamaged;
  if (!updateItemTarget(nativeDest, item.name, &pending->target)) return StageResult::kItemFailed;
  if (item.is_link) return StageResult::kItemFailed;  // a link could point anywhere
  if (item.is_folder) return platform::ForceDirectories(pending->target) ? StageResult::kFolder : StageResult::kItemFailed;
  if (!platform::ForceDirectories(platform::NativeFolderOf(pending->target))) return StageResult::kItemFailed;
  // The parents may have been links made meanwhile by an earlier item: check
  // the target again now that they exist.
  std::string again;
  if (!updateItemTarget(nativeDest, item.name, &again) || again != pending->target) return StageResult::kItemFailed;
  const auto earlier = byName.find(FoldedName(pending->target));
  if (earlier != byName.end()) {
    PendingItem& replaced = staged[earlier->second];
    pending->target = replaced.target;
    replaced.staged->Discard();  // its staged file has this item's name
  }
  pending->staged = std::make_unique<platform::StagedFile>();
  if (!journal.AddItem(pending->target) || !pending->staged->Create(pending->target, journal.suffix()))
    return StageResult::kItemFailed;
  bool writeFailed = false;
  const bool read = zip.ReadItem(index, [&](const char* data, size_t size) {
    if (pending->staged->Write(data, size)) return true;
    writeFailed = true;
    return false;
  });
  if (!read) return writeFailed ? StageResult::kItemFailed : StageResult::kPackageDamaged;
  if (!pending->staged->Finish(updateItemMode(item))) return StageResult::kItemFailed;
  return StageResult::kStaged;
}

// Unpacks the package over the folder (see the header), its steps in the
// journal; false when the package could not be opened or is damaged, or the
// journal could not be written.
bool UnpackPackage(const std::string& nativeZip, const std::string& nativeDest, platform::UpdateJournal& journal) {
  platform::ZipReader zip;
  if (!zip.Open(nativeZip) || !zip.CheckAll()) return false;
  const String zipFile = Utf8ToUnicode(nativeZip);
  std::vector<PendingItem> staged;
  StagedByName byName;
  const int64_t count = zip.Count();
  for (int64_t i = 0; i < count; ++i) {
    PendingItem pending;
    pending.index = i;
    platform::ZipItem item;
    pending.shownTarget = ShownTarget(nativeDest, zip.Item(i, &item) ? item.name : std::string());
    switch (StageItem(zip, i, nativeDest, journal, staged, byName, &pending)) {
      case StageResult::kStaged: {
        const auto [earlier, isNew] = byName.emplace(FoldedName(pending.target), staged.size());
        if (isNew) staged.push_back(std::move(pending));
        else staged[earlier->second] = std::move(pending);
        platform::StopForTestAfter("QEL_TEST_TOLVANE_STOP_AFTER_STAGE", static_cast<int64_t>(staged.size()));
        break;
      }
      case StageResult::kFolder:
        break;
      case StageResult::kItemFailed:
        InfoBox(u"Cannot extract file " + Utf8ToUnicode(std::to_string(i)) + u" to " + pending.shownTarget, zipFile);
        break;
      case StageResult::kPackageDamaged:
        return false;  // the staged files are discarded with `staged`
    }
  }
  if (!journal.Commit()) return false;
  int64_t renamed = 0;
  for (PendingItem& p : staged) {
    if (!p.staged->Commit()) {
      InfoBox(u"Cannot extract file " + Utf8ToUnicode(std::to_string(p.index)) + u" to " + p.shownTarget, zipFile);
      continue;
    }
    platform::StopForTestAfter("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", ++renamed);
  }
  return true;
}

}  // namespace

bool cSetupExtractor::waitForMenu(const String& destDir) {
  std::string native;
  if (!NativeFolder(destDir, &native)) return true;
  const std::string program = platform::MapModulePath(native + "/MENU.EXE");
  std::string resolved;
  if (!platform::ResolvePath(program, &resolved)) return true;
  platform::FileAttributes attributes;
  if (!platform::GetFileAttributes(resolved, &attributes)) return true;  // no program file: nothing to wait for
  const uint64_t start = platform::TickCount64();
  for (;;) {
    platform::FileHandle h = platform::CreateFile(resolved, platform::kGenericRead | platform::kGenericWrite, 0,
                                                  platform::kOpenExisting, platform::kFileAttributeNormal);
    if (h != platform::kInvalidFileHandle) {
      platform::CloseHandle(h);
      return true;
    }
    if (platform::GetLastError() == platform::kErrorFileNotFound) return true;
    platform::Sleep(kWaitStepMs);
    if (platform::TickCount64() - start > kWaitLimitMs) return false;
  }
}

void cSetupExtractor::extractZipFile() {
  cQELCommandLineV2& cmd = cQELCommandLineV2::getInstance();
  extractZipFile(cmd.AsString(u"zipFile", u""), cmd.AsString(u"destDir", u""));
}

void cSetupExtractor::extractZipFile(const String& zipFile, const String& destDir) {
  if (!waitForMenu(destDir)) platform::MessageBox(u"Cannot write to menu.exe", u"", platform::kMbOk);
  if (zipFile.empty() || destDir.empty()) {
    InfoBox(u"Tolvane.exe runas <zipFileName> <pathToBrellock>");
    return;
  }
  std::string nativeZip;
  platform::FileAttributes attributes;
  if (!platform::ResolvePath(UnicodeToUtf8(zipFile), &nativeZip) ||
      !platform::GetFileAttributes(nativeZip, &attributes)) {
    InfoBox(u"ZipFile " + (nativeZip.empty() ? zipFile : Utf8ToUnicode(nativeZip)) + u" not found!");
    return;
  }
  std::string nativeDest;
  const bool destResolved = NativeFolder(destDir, &nativeDest);
  // An earlier update that was interrupted is finished (or undone) first;
  // one that cannot be finished now keeps its journal, and this package
  // waits for it.
  const std::string journalFolder = platform::NativeFolderOf(nativeZip);
  if (destResolved) {
    const platform::InterruptedUpdate earlier =
        platform::FinishInterruptedUpdate(journalFolder, nativeDest, MaxPackageBytes(nativeDest), nativeZip);
    if (earlier.outcome == platform::InterruptedUpdate::Outcome::kPending) {
      InfoBox(Utf8ToUnicode(earlier.message + " Das Paket " + nativeZip + " wurde nicht entpackt und bleibt liegen."));
      return;
    }
    if (!earlier.message.empty()) InfoBox(Utf8ToUnicode(earlier.message));
  }
  platform::UpdateJournal journal;
  if (!destResolved || !journal.Begin(journalFolder, nativeZip, nativeDest) ||
      !UnpackPackage(nativeZip, nativeDest, journal))
    InfoBox(u"Cannot open zipFileName " + Utf8ToUnicode(nativeZip));
  platform::DeleteFile(nativeZip);
  journal.End();  // the update is done: the journal goes last
}

std::vector<std::string> cSetupExtractor::menuRestartArguments(const String& embedded) {
  // The parser takes its first word as the program path: put one in front.
  cQELCommandLineV2 parser(false, false);
  parser.loadFromPChar(u"menu " + embedded);
  std::vector<std::string> args;
  cQELCmdLineParaList& params = parser.Params();
  for (int32_t i = 1; i < params.Count(); ++i) {
    const cQELCmdLinePara* p = params.getItems(i);
    if (p->FHasValue && p->FName == u"doUpdate") continue;
    args.push_back(UnicodeToUtf8(p->FHasValue ? p->FName + u"=" + p->FValue : p->FName));
  }
  args.push_back("doUpdate=0");
  return args;
}

bool cSetupExtractor::restartMenu(const String& destDir, const String& embedded) {
  std::string native;
  if (!NativeFolder(destDir, &native)) return false;
  platform::ProcessId process = 0;
  if (!platform::StartProcess(platform::MapModulePath(native + "/MENU.EXE"), menuRestartArguments(embedded), native,
                              &process))
    return false;
  platform::ReleaseProcess(process);
  return true;
}

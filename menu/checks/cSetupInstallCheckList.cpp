/*
 * Reads and writes the check list: a list block with the highest set number, the set count and the
 * check sets, plus the file lists when the file version is exactly 2. loadFromFile fetches the
 * file through cStreamIO and catches any std::exception, logging a warning with the number of sets
 * read so far, while loadFromStream lets errors through. indexOfId maps set numbers to positions
 * through a map built lazily and dropped by the list's change hooks. doCheck finds a set by
 * number, reuses an outcome the evaluation data already holds, or else runs the set and hands its
 * outcome to the data.
 */
#include "menu/checks/cSetupInstallCheckList.h"

#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"

namespace {

// The smallest set block: id, version, number, an empty title, no checks.
constexpr int64_t kMinSetBytes = 4 + 4 + 4 + 4 + 4;

// The project's own exceptions give class name and message joined by ": ", for example "EStreamIO:
// cStreamIO.close: IOTypIdx < 0"; any other std::exception gives its what() text converted from
// UTF-8.
String ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return Utf8ToUnicode(own->ClassName()) + u": " + own->Message();
  return Utf8ToUnicode(e.what());
}

void WarnIncomplete(const String& fileName, int32_t setsRead, const String& error) {
  cScribo* scribo = cScribo::GetScribo();
  // Without a logging root the warning is dropped and loading still returns normally.
  if (scribo == nullptr) return;
  scribo->GetLogger(u"qel.install.menu")
      ->warn(u"Prüfliste \"" + fileName + u"\" nicht vollständig gelesen (" + error + u"); " +
             IntToString(setsRead) + u" Sätze gelesen, Einträge ohne Prüfsatz gelten als bestanden");
}

}  // namespace

cSetupInstallCheckList::~cSetupInstallCheckList() { Clear(); }

void cSetupInstallCheckList::Clear() {
  cList::Clear();
  FFileListFiles.Clear();
}

void cSetupInstallCheckList::loadFromFile(const String& name) {
  FFileName = name;
  // Clearing before the try means a file that cannot be fetched leaves the list empty rather than
  // holding the previous file's sets; FFileName is set even then.
  Clear();
  try {
    cStreamIO stream(name);
    loadFromStream(stream);
  } catch (const std::exception& e) {
    // Count() is the number of sets added before the error; a set whose block raised part way is
    // not in it, because AddSet runs only after that set's loadFromStream returned.
    WarnIncomplete(name, Count(), ErrorText(e));
  }
}

void cSetupInstallCheckList::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  // Stored as read; it is not compared with the numbers of the sets that follow.
  FMaxIdx = stream.readInt();
  const int32_t count = stream.readInt();
  // With 20 bytes the least a set can take, a count of 1000 with 100 bytes left raises the read
  // error before the loop starts.
  stream.checkCount(count, kMinSetBytes);
  for (int32_t i = 0; i < count; ++i) {
    auto checks = std::make_unique<cSetupInstallChecks>();
    checks->loadFromStream(stream);
    AddSet(std::move(checks));
  }
  // The same exact test on the file version appears in saveToStream, so reading and writing agree
  // on whether the file lists follow the sets.
  if (stream.FileVersion() == 2) FFileListFiles.loadFromStream(stream);
  stream.Close();
}

void cSetupInstallCheckList::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeInt(FMaxIdx);
  stream.writeInt(Count());
  for (int32_t i = 0; i < Count(); ++i) getItems(i)->saveToStream(stream);
  if (stream.FileVersion() == 2) FFileListFiles.saveToStream(stream);
  stream.Close();
}

int32_t cSetupInstallCheckList::indexOfId(int32_t setIdx) const {
  if (FIndexOfId == nullptr) {
    auto index = std::make_unique<std::unordered_map<int32_t, int32_t>>();
    // For a number used by two sets, emplace keeps the first position, so the later set can never
    // be found by number.
    for (int32_t i = 0; i < Count(); ++i) index->emplace(getItems(i)->FIdx, i);  // keeps the first
    FIndexOfId = std::move(index);
  }
  const auto found = FIndexOfId->find(setIdx);
  return found == FIndexOfId->end() ? -1 : found->second;
}

void cSetupInstallCheckList::doCheck(int32_t setIdx, cSetupInstallCheckData& data) {
  const int32_t index = indexOfId(setIdx);
  if (index < 0) return;
  cSetupInstallChecks* set = getItems(index);
  if (data.reuseSetOutcome(setIdx, set->FName)) return;
  // The start is taken before the set runs and handed to keepSetOutcome afterwards, so the outcome
  // kept is the one this run produced.
  const cSetupInstallCheckData::SetRunStart start = data.startOfSetRun();
  set->doCheck(*this, data);
  data.keepSetOutcome(setIdx, start);
}

void cSetupInstallCheckList::AddSet(std::unique_ptr<cSetupInstallChecks> checks) {
  // The element takes ownership of the set; the list owns the element.
  Add(new cSetupInstallCheckEle(std::move(checks)));
}

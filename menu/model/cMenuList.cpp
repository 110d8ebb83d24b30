/*
 * Reads the menu description into sorted cMenuItem entries and answers lookups over them.
 * LoadFromStream sends each line either to the properties or to a new entry, tracks FMaxId and
 * sorts at the end. The lookups share one Index, built on the first lookup and dropped by the
 * change hooks in the header, so the first lookup after any change builds it again.
 */
#include "menu/model/cMenuList.h"

#include "core/text/case_map.h"
#include "core/textfiles/cTextLineReader.h"
#include "menu/model/MenuFileFetch.h"

namespace {

const String kPropertyPrefix = u"PRP-";

// The line must be strictly longer than the prefix, so "PRP-" alone becomes an entry line;
// "PRP-a=1" (7 characters, more than 4) adds "a=1".
bool IsPropertyLine(const String& line) {
  return line.size() > kPropertyPrefix.size() && line.compare(0, kPropertyPrefix.size(), kPropertyPrefix) == 0;
}

}  // namespace

void cMenuList::LoadFromFile(const String& name) {
  std::unique_ptr<TStream> stream = OpenMenuFile(mfmMenuDescription, name);
  LoadFromStream(*stream);
}

void cMenuList::LoadFromStream(TStream& stream) {
  InChange([&] {
    Clear();
    FMaxId = 0;
    FJavaProperties.Clear();
    cTextLineReader text(stream);  // one line at a time: the entries are all that is kept
    while (!text.eof()) {
      const String line = text.readLnString();
      if (IsPropertyLine(line)) {
        FJavaProperties.AddString(line.substr(kPropertyPrefix.size()));
        continue;
      }
      std::unique_ptr<cMenuItem> item = cMenuItem::FileCreate(line);
      // FMaxId starts at 0, so negative ids and jumps never lower it, and jumps count too: ids 5
      // and 9 with a jump of 12 give 12.
      if (item->FId > FMaxId) FMaxId = item->FId;
      if (item->FJump > FMaxId) FMaxId = item->FJump;
      Add(item.release());
    }
    Sortiere();
  });
}

cMenuList::~cMenuList() = default;

const cMenuList::Index& cMenuList::index() const {
  if (FIndex == nullptr) {
    auto index = std::make_unique<Index>();
    for (int32_t i = 0; i < Count(); ++i) {
      cMenuItem* item = GetItem(i);
      index->byId.emplace(item->FId, item);  // keeps the first of an id
      // Like byId, byJump keeps only the first entry of each jump number, which is the
      // first-in-list-order answer that GetIdOfJump gives.
      index->byJump.emplace(item->FJump, item);
      index->parentIds.insert(item->FParId);
    }
    FIndex = std::move(index);
  }
  return *FIndex;
}

bool cMenuList::IsParent(int32_t id) const { return index().parentIds.count(id) != 0; }

cMIProgType cMenuList::TypeOfProg(const cMenuItem* item) const {
  if (IsParent(item->FId)) return miParent;
  if (item->ProgNameAsInt() != -1) return miJump;
  if (LowerCase(item->FProgName).find(u".hlp") != String::npos) return miHelp;
  if (!item->FProgName.empty()) return miProgram;
  return miNone;
}

int32_t cMenuList::GetIdOfJump(int32_t jump) const {
  const auto found = index().byJump.find(jump);
  return found == index().byJump.end() ? -1 : found->second->FId;
}

cMenuItem* cMenuList::findJumpItem(const cMenuItem* item) const {
  const int32_t jump = item->ProgNameAsInt();
  if (jump == -1) return nullptr;
  const auto found = index().byJump.find(jump);
  // The target is found again through FindById, so with duplicate ids it is the first entry of
  // that id, not necessarily the entry whose FJump matched.
  return found == index().byJump.end() ? nullptr : FindById(found->second->FId);
}

bool cMenuList::HasLang(int32_t level, int32_t language) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const cMenuItem* item = GetItem(i);
    if (item->FParId != level) continue;
    const bool flag = language == 2 ? item->FFrench : (language == 3 ? item->FItal : item->FGerman);
    if (flag) return true;
  }
  return false;
}

cMenuItem* cMenuList::FindById(int32_t id) const {
  const auto found = index().byId.find(id);
  return found == index().byId.end() ? nullptr : found->second;
}

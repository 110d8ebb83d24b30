/*
 * An alias file is read into a list of entries, each pointing back to its list. Table and header
 * names are therefore joined with the list's current work path when they are asked for, not when
 * they are read. SetDatabaseFile parses the whole file into plain items first and replaces the
 * list only once that has succeeded. Lookups by alias scan the list in file order.
 */
#include "dataset/locks/cQELDataBaseEntries.h"

#include <memory>
#include <vector>

#include "core/base/StringList.h"
#include "core/config/TQELMemIniFile.h"
#include "core/strings/Paths.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "dataset/engine/VornixsErrors.h"

namespace {

// Both slash kinds count as separators here, unlike in cNameServer::MakeName.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The work path (with its trailing separator, or empty) and a relative name.
String JoinWorkPath(const String& workPath, const String& name) {
  // With no work path the name stays as given. A path without a trailing separator is joined by
  // ConcatPath. With one, a leading separator of the name is dropped, so "C:\DATEN\" and
  // "\ADR\K.DAT" give "C:\DATEN\ADR\K.DAT".
  if (workPath.empty()) return name;
  if (!IsSeparator(workPath.back())) return ConcatPath(workPath, name);
  if (!name.empty() && IsSeparator(name.front())) return workPath + name.substr(1);
  return workPath + name;
}

}  // namespace

cQELDataBaseEntry::cQELDataBaseEntry(cQELDataBaseEntries* Entries, String AliasName, String QELName, String HdrName)
    : FEntries(Entries), FAliasName(std::move(AliasName)), FQELName(std::move(QELName)), FHdrName(std::move(HdrName)) {}

int cQELDataBaseEntry::compare(const cUrLstElement* SecEle) const {
  const auto* other = static_cast<const cQELDataBaseEntry*>(SecEle);
  const int c = FAliasName.compare(other->FAliasName);
  // The string comparison result is folded to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

String cQELDataBaseEntry::TableName() const { return JoinWorkPath(FEntries->WorkPath(), FQELName); }

String cQELDataBaseEntry::HdrFile() const { return JoinWorkPath(FEntries->WorkPath(), FHdrName); }

cQELDataBaseEntries::cQELDataBaseEntries() : cList(false) {}

cQELDataBaseEntries::~cQELDataBaseEntries() { Clear(); }

void cQELDataBaseEntries::SetDatabaseFile(const String& Value) {
  const String name = UpperCase(Value);
  // The name is compared after upper-casing, so setting the same file in another case neither
  // reads it again nor rebuilds the list.
  if (name == FDataBaseFile) return;
  const String workPath = ExtractFilePath(name);

  // Read whole before anything changes.
  struct Item {
    String alias, table, header;
  };
  // The items are collected first, so a read failure throws before the file name, the work path or
  // the list has changed.
  std::vector<Item> items;
  if (!name.empty()) {
    TQELMemIniFile ini(name);
    TStringList keys;
    ini.ReadSection(u"Aliases", keys);
    for (int32_t i = 0; i < keys.Count(); ++i) {
      const String value = ini.ReadString(u"Aliases", keys.Strings(i), u"");
      const size_t comma = value.find(u',');
      Item item;
      // The key is trimmed and upper-cased so that it matches the upper-cased request in GetQELDB.
      item.alias = UpperCase(Trim(keys.Strings(i)));
      item.table = Trim(value.substr(0, comma));
      // Without a comma, substr(0, npos) takes the whole value as the table and the header stays
      // empty. With "A.DAT, B.DBH" the table is "A.DAT" and the header is "B.DBH".
      if (comma != String::npos) item.header = Trim(value.substr(comma + 1));
      items.push_back(std::move(item));
    }
  }

  FDataBaseFile = name;
  FWorkPath = workPath;
  InChange([&] {
    Clear();
    for (Item& item : items)
      Add(new cQELDataBaseEntry(this, std::move(item.alias), std::move(item.table), std::move(item.header)));
  });
}

cQELDataBaseEntry* cQELDataBaseEntries::GetQELDB(const String& AccName) const {
  const String wanted = UpperCase(AccName);
  for (int32_t i = 0; i < Count(); ++i) {
    cQELDataBaseEntry* entry = GetLink(i);
    // Aliases are stored upper-cased, so comparing with the upper-cased request matches without
    // regard to case, and the first of two equal aliases wins.
    if (entry->AliasName() == wanted) return entry;
  }
  throw EQELDataBaseLinkNotFound(u"Link for " + AccName + u" not found");
}

cQELDataBaseEntry* cQELDataBaseEntries::GetLink(int32_t Idx) const { return ItemAs<cQELDataBaseEntry>(Idx); }

String cQELDataBaseEntries::GetAlias(int32_t Idx) const { return GetLink(Idx)->AliasName(); }

/*
 * Keeps parameters in list order beside an index of pair names tagged with each pair's list
 * position; lookups reach a pair through its tag, so removals must shift the tags in step.
 */
#include "core/cmdline/cQELCmdLineParaList.h"

#include "core/text/case_map.h"

String EncodeCmdLineText(StringView text) {
  // An empty text becomes two double quotes so it still reads back as one word.
  if (text.empty()) return u"\"\"";
  bool quote = false;
  String out;
  for (char16_t c : text) {
    if (c == u' ' || c == u'\'' || c == u'"' || c == u'=') quote = true;
    out += c;
    // Only double quotes are doubled: the quoted form uses double quotes, inside which an
    // apostrophe is ordinary; a"b gives "a""b".
    if (c == u'"') out += c;
  }
  return quote ? u"\"" + out + u"\"" : out;
}

String cQELCmdLinePara::getAsString() const {
  String out = EncodeCmdLineText(FName);
  if (FHasValue) out += u"=" + EncodeCmdLineText(FValue);
  return out;
}

cQELCmdLineParaList::cQELCmdLineParaList(bool upperCaseName)
    : cNamedList(false), FUpperCaseName(upperCaseName), FIndexes(std::make_unique<cPStringList>(false)) {}

cQELCmdLineParaList::~cQELCmdLineParaList() {
  // cList's destructor cannot reach this class's Clear (see cList.h).
  Clear();
}

void cQELCmdLineParaList::Clear() {
  FIndexes->Clear();
  cNamedList::Clear();
}

String cQELCmdLineParaList::KeyOf(const String& name) const { return FUpperCaseName ? UpperCase(name) : name; }

void cQELCmdLineParaList::Add(const String& key, const String& value) {
  cList::Add(new cQELCmdLinePara(key, value));
  // cList::Add appends, so Count() - 1 is the new pair's position: the third parameter gets tag 2.
  FIndexes->Add(KeyOf(key), Count() - 1);
}

void cQELCmdLineParaList::Add(const String& key) { cList::Add(new cQELCmdLinePara(key)); }

int32_t cQELCmdLineParaList::indexOf(const String& name, bool getTag) {
  const int32_t i = FIndexes->IndexOf(KeyOf(name));
  if (i < 0) return -1;
  return getTag ? static_cast<int32_t>(FIndexes->GetTag(i)) : i;
}

String cQELCmdLineParaList::getTheValue(const String& name, const String& defaultValue) {
  const int32_t i = indexOf(name, true);
  return i < 0 ? defaultValue : getItems(i)->FValue;
}

String cQELCmdLineParaList::getAsStringExt(const String& zwiString) const {
  String out;
  for (int32_t i = 0; i < Count(); ++i) {
    if (!out.empty()) out += zwiString;
    out += getItems(i)->getAsString();
  }
  return out;
}

void cQELCmdLineParaList::eraseParam(const String& name) {
  const int32_t i = indexOf(name, true);
  if (i < 0) return;
  Delete(i);
  // Later pairs move up by one; the removed pair's own tag drops too, but its index entry goes
  // next.
  for (int32_t k = 0; k < FIndexes->Count(); ++k)
    if (FIndexes->GetTag(k) >= i) FIndexes->SetTag(k, FIndexes->GetTag(k) - 1);
  FIndexes->Delete(indexOf(name, false));
}

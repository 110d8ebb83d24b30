/*
 * Builds cScribo roots for tests from a folder and module name, and answers MapConfig's key
 * queries from the stored pairs. U8 and U16 convert texts for assertions.
 */
#include "scribo_probe.h"

#include "core/text/codec.h"

namespace qeltest {

std::unique_ptr<cScribo> MakeRoot(const std::string& folder, const std::string& name) {
  cScriboModuleInfo info;
  info.ModuleFile = Utf8ToUnicode(folder + "/" + name);
  info.ProgramFile = info.ModuleFile;
  return std::make_unique<cScribo>(info);
}

// Keys come back in stored order; nothing is sorted here.
std::vector<String> MapConfig::SortedKeys() const {
  std::vector<String> keys;
  for (const auto& p : pairs_) keys.push_back(p.first);
  return keys;
}

cScriboSubProperties MapConfig::SubProperties(const String& Prefix) const {
  cScriboSubProperties sub;
  for (const auto& p : pairs_) {
    // Only the key start is compared, so with prefix a both a.b and ab yield b: one following
    // point is dropped after the prefix.
    if (p.first.compare(0, Prefix.size(), Prefix) != 0) continue;
    String rest = p.first.substr(Prefix.size());
    if (!rest.empty() && rest[0] == u'.') rest.erase(0, 1);
    sub.Add(rest, p.second);
  }
  return sub;
}

std::string U8(const std::u16string& text) { return UnicodeToUtf8(text); }
std::u16string U16(const std::string& text) { return Utf8ToUnicode(text); }

}  // namespace qeltest

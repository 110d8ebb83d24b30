// Defining writers, categories and filters from the keys of a configuration.
#include <set>

#include "core/logging/cScribo.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"

namespace {

String Trimmed(const String& text) { return TrimBlanksRight(TrimBlanksLeft(text)); }

// The second dot-separated part of a key ("appender.F1.file" -> "F1").
String SecondPart(const String& key) {
  size_t first = key.find(u'.');
  if (first == String::npos) return String();
  size_t second = key.find(u'.', first + 1);
  // For example, "appender.F1.file" and "appender.F1" both give "F1", while a key without a dot
  // gives an empty name.
  return key.substr(first + 1, second == String::npos ? String::npos : second - first - 1);
}

// Everything after the first part, a trailing ".additivity" excluded
// ("category.qel.install.additivity" -> "qel.install").
String CategoryName(const String& key) {
  size_t first = key.find(u'.');
  if (first == String::npos) return String();
  String name = key.substr(first + 1);
  static const String kAdditivity = u".additivity";
  // The suffix is matched case-insensitively, so "category.qel.ADDITIVITY" also gives "qel".
  if (name.size() > kAdditivity.size() &&
      LowerCase(name.substr(name.size() - kAdditivity.size())) == kAdditivity)
    name.resize(name.size() - kAdditivity.size());
  return name;
}

}  // namespace

void cScribo::ApplyConfiguration(const cScriboConfigSource& Source) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Names already handled (also those whose definition failed), so that the
  // further keys of an element do not define it again.
  std::set<String> writers, categories, filters;
  for (const String& key : Source.SortedKeys()) {
    // The prefix comparison is case-sensitive.
    if (key.compare(0, 8, u"appender") == 0) {
      const String name = SecondPart(key);
      // An existing writer, such as the built-in "FileWriter", is never redefined; its keys are
      // skipped without an event.
      if (name.empty() || FindWriter(name) != nullptr || !writers.insert(name).second) continue;
      const cScriboSubProperties sub = Source.SubProperties(u"appender." + name);
      // The empty sub-key gives the value of "appender.<name>" itself, which is the kind.
      const String kind = Trimmed(sub.GetValue(u""));
      cScriboWriter* prototype = WriterPrototype(kind);
      if (prototype == nullptr) {
        tsaFatal(u"ScriboSystem", u"Unknown writer " + kind);
        continue;
      }
      try {
        std::unique_ptr<cScriboWriter> writer = prototype->tusClone();
        // The name is set before tusDoConfig, so the clone is configured and added under the
        // configured name rather than the kind's.
        writer->FName = name;
        writer->SetScribo(this);
        writer->tusDoConfig(sub);
        AddWriter(std::move(writer));
      } catch (const std::exception& e) {
        tsaFatal(u"ScriboSystem", u"Error on define writer " + kind);
        tsaFatal(u"ScriboSystem", e);
      }
    } else if (key.compare(0, 8, u"category") == 0) {
      const String name = CategoryName(key);
      if (name.empty() || FindCategory(name) != nullptr || !categories.insert(name).second) continue;
      const cScriboSubProperties sub = Source.SubProperties(u"category." + name);
      const String value = sub.GetValue(u"");
      int32_t pos = 1;
      // For example, "debug, F1" gives the level from "debug" and the writer name "F1".
      const TScriboLevel level = ScriboNameToLevel(Trimmed(GetToken(value, pos, u',')));
      const String writerName = Trimmed(GetToken(value, pos, u','));
      cScriboWriter* writer = FindWriter(writerName);
      // The category is still created with a null writer, and RouteToCategory then skips it.
      if (writer == nullptr)
        tsaFatal(u"ScriboSystem", u"undefined appender " + writerName + u" for categorie " + name);
      // Only "true", in any case and with trailing blanks allowed, turns additivity on.
      const bool additive = LowerCase(TrimBlanksRight(sub.GetValue(u"additivity"))) == u"true";
      FCategories[name] = std::make_unique<cScriboCategory>(name, level, writerName, writer, additive);
      if (level < FLevel) FLevel = level;
    } else if (key.compare(0, 6, u"filter") == 0) {
      const String name = SecondPart(key);
      // A filter name already present in FFilters is skipped, as with writers.
      if (name.empty() || FFilters->Find(name) != nullptr || !filters.insert(name).second) continue;
      const cScriboSubProperties sub = Source.SubProperties(u"filter." + name);
      const String kind = Trimmed(sub.GetValue(u""));
      cScriboFilter* prototype = FilterPrototype(kind);
      if (prototype == nullptr) {
        tsaFatal(u"ScriboSystem", u"Unknown filter " + kind);
        continue;
      }
      try {
        std::unique_ptr<cScriboFilter> filter = prototype->tusClone();
        filter->FName = name;
        filter->SetScribo(this);
        filter->tusDoConfig(sub);
        FFilters->Add(std::move(filter));
      } catch (const std::exception& e) {
        tsaFatal(u"ScriboSystem", u"Error on define filter " + kind);
        tsaFatal(u"ScriboSystem", e);
      }
    }
  }
  // This is checked after all keys; a missing root category is only reported, not created.
  if (FindCategory(u"root") == nullptr) tsaFatal(u"ScriboSystem", u"root-categorie not defined");
}

// Loading a module's logging configuration from its properties file.
#include "core/logging/ScriboPaths.h"
#include "core/logging/cScribo.h"
#include "core/text/codec.h"
#include "core/values/cJavaProperties.h"
#include "platform/win/user_info.h"

namespace {

// The loaded properties as the root reads them.
class PropertiesSource : public cScriboConfigSource {
 public:
  // Keeps a reference, not a copy, so the properties must outlive the source; LoadConfiguration
  // passes a temporary that lives only for the ApplyConfiguration call, while its props are still
  // in scope.
  explicit PropertiesSource(cJavaProperties& Props) : FProps(Props) {}

  // Returns the item names in the properties' own item order, one per item; this method does no
  // sorting itself.
  std::vector<String> SortedKeys() const override {
    std::vector<String> keys;
    for (int32_t i = 0; i < FProps.Count(); ++i) keys.push_back(FProps.GetItem(i)->GetName());
    return keys;
  }

  cScriboSubProperties SubProperties(const String& Prefix) const override {
    cQELStrValueList list;
    FProps.GetProperties(Prefix, list, true);
    cScriboSubProperties sub;
    for (int32_t i = 0; i < list.Count(); ++i) sub.Add(list.GetItem(i)->GetName(), list.GetItem(i)->GetValue());
    return sub;
  }

 private:
  cJavaProperties& FProps;
};

// An unknown folder yields an empty string rather than a bare "/", so the matching property stays
// empty.
String KnownFolder(platform::KnownFolder folder) {
  std::string path = platform::GetKnownFolderPath(folder);
  if (path.empty()) return String();
  return Utf8ToUnicode(path) + u"/";
}

}  // namespace

void cScribo::LoadConfiguration(const String& FileName) {
  tusGetProgName();
  tsaClear();
  FConfigFile = FileName;
  cJavaProperties props;
  // A file that cannot be loaded is reported as a fatal system event, and nothing is applied.
  try {
    props.LoadFromFile(FileName);
  } catch (const std::exception& e) {
    tsaFatal(u"ScriboSystem", e);
    return;
  }
  const String prog = tusGetProgName();
  std::string user;
  // These values are set after the file is loaded and before ApplyConfiguration reads the
  // properties.
  props.SetValue(u"progpath", ScriboFolderOf(prog));
  props.SetValue(u"progname", ScriboBaseNameOf(prog));
  props.SetValue(u"localappdata", KnownFolder(platform::KnownFolder::kLocalAppData));
  props.SetValue(u"localappdatalow", KnownFolder(platform::KnownFolder::kLocalAppDataLow));
  props.SetValue(u"localappdataroaming", KnownFolder(platform::KnownFolder::kRoamingAppData));
  props.SetValue(u"configpath", ScriboFolderOf(FileName));
  props.SetValue(u"currentpath", FCurrentDir);
  props.SetValue(u"username",
                 platform::GetUserName(&user) && !user.empty() ? Utf8ToUnicode(user) : String(u"unbekannter Benutzer"));
  ApplyConfiguration(PropertiesSource(props));
}

/*
 * Keeps a process-wide registry of loaders with one current clone, and implements the shared fetch
 * path. loadFile and openFile set the operation's mode for as long as they run, resolveFileName
 * maps a path under the upper-cased root to a relative name for the subclass, and openLocalFile
 * refuses files over the mode's limit. A busy count raised by each operation lets
 * releaseDataLoader delay deleting a loader whose operation is still on the stack.
 */
#include "menu/loader/DataLoader.h"

#include <vector>

#include "core/streams/TFileStream.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoaderError.h"
#include "core/text/case_map.h"
#include "platform/file.h"

namespace {

constexpr int64_t kBlockSize = 1048576;

struct Registry {
  cList loaders;  // owning
  std::unique_ptr<cDataLoader> current;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

cDataLoaderBusy::~cDataLoaderBusy() {
  // Only a released loader is deleted here, and only by the last guard to leave; an unreleased
  // loader stays owned by the registry.
  if (--FLoader->FBusy == 0 && FLoader->FReleased) delete FLoader;
}

cDataLoader::cDataLoader(TDataLoaderTypes type)
    : FType(type), FRoot(UpperCase(cDataLoaderOptions::getInstance().FMapRoot)) {}

void cDataLoader::registerDataLoader(cDataLoader* loader) {
  if (loader == nullptr) return;
  Registry& registry = TheRegistry();
  registry.loaders.Add(loader);
  const TDataLoaderTypes configured = cDataLoaderOptions::getInstance().FLoaderType;
  // A current loader of another kind is replaced when one of the configured kind registers later,
  // while a second loader of the configured kind leaves the first clone current.
  if (registry.current == nullptr || (registry.current->FType != configured && loader->FType == configured)) {
    releaseDataLoader();
    registry.current.reset(loader->clone());
  }
}

cDataLoader* cDataLoader::getDataLoader() { return TheRegistry().current.get(); }

void cDataLoader::releaseDataLoader() {
  std::unique_ptr<cDataLoader>& current = TheRegistry().current;
  if (current == nullptr) return;
  if (current->FBusy > 0) {
    // One of its operations is running further up the stack: end its
    // transfer; the busy guard of that operation frees it.
    cDataLoader* loader = current.release();
    loader->FReleased = true;
    loader->doCancel();
    return;
  }
  current.reset();
}

void cDataLoader::freeDataLoaders() {
  releaseDataLoader();
  TheRegistry().loaders.Clear();
}

cList& cDataLoader::registeredLoaders() { return TheRegistry().loaders; }

namespace {

// Sets the loader's mode for one operation and puts the outer one back.
class ScopedMode {
 public:
  ScopedMode(int32_t& mode, int32_t value) : FMode(mode), FOuter(mode) { FMode = value; }
  ~ScopedMode() { FMode = FOuter; }
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

 private:
  int32_t& FMode;
  int32_t FOuter;
};

}  // namespace

void cDataLoader::loadFile(int32_t mode, const String& fullName, TStream& target) {
  cDataLoaderBusy busy(this);
  // The outer mode comes back when a nested call returns, so fetchLimit reads the mode of the
  // innermost running operation.
  ScopedMode scoped(FMode, mode);
  doLoadFile(mode, fullName, target);
}

std::unique_ptr<TStream> cDataLoader::openFile(int32_t mode, const String& fullName) {
  cDataLoaderBusy busy(this);
  ScopedMode scoped(FMode, mode);
  return openLocalFile(fullName);
}

int64_t cDataLoader::fetchLimit() const { return cDataLoaderOptions::getInstance().fetchLimit(FMode); }

String cDataLoader::resolveFileName(const String& fullName) {
  cDataLoaderBusy busy(this);
  const size_t n = FRoot.size();
  // Example: root "C:\MENU" and name "c:\menu\data\x.txt" match in upper case, leaving
  // "\data\x.txt". An empty root or a shorter name is returned unchanged.
  if (n == 0 || fullName.size() < n || UpperCase(StringView(fullName).substr(0, n)) != FRoot) return fullName;
  const bool rootEndsWithSeparator = IsSeparator(FRoot.back());
  // Without this check "C:\MENU2\X.TXT" would match root "C:\MENU"; a name equal to the root
  // passes with an empty relative name.
  if (!rootEndsWithSeparator && fullName.size() > n && !IsSeparator(fullName[n])) return fullName;
  String relative = fullName.substr(n);
  for (char16_t& c : relative) {
    if (c == u'/') c = u'\\';
  }
  // A root ending in a separator has taken the leading one, so "\" is put back: root "C:\MENU\"
  // and "C:\MENU\X.TXT" give "\X.TXT".
  if (rootEndsWithSeparator) relative.insert(relative.begin(), u'\\');
  return doGetLocalFile(relative);
}

std::unique_ptr<TStream> cDataLoader::openLocalFile(const String& fullName) {
  const String localFile = resolveFileName(fullName);
  std::unique_ptr<TFileStream> source = TFileStream::OpenRead(localFile, platform::kFileShareRead);
  // A local file (read in place) is bounded like a fetched one.
  const int64_t limit = fetchLimit();
  if (source->Size() > limit) {
    throw EDataLoaderError(u"Die Datei " + fullName + u" ist größer als die Grenze von " +
                           Utf8ToUnicode(std::to_string(limit)) + u" Bytes");
  }
  return source;
}

void cDataLoader::doLoadFile(int32_t, const String& fullName, TStream& target) {
  std::unique_ptr<TStream> source = openLocalFile(fullName);
  std::vector<uint8_t> block(static_cast<size_t>(kBlockSize));
  for (;;) {
    int64_t n = source->Read(block.data(), kBlockSize);
    if (n <= 0) break;
    target.WriteBuffer(block.data(), n);
  }
}

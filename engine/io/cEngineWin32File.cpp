#include "engine/io/cEngineWin32File.h"

#include "core/text/codec.h"
#include "platform/shared_folder.h"

void cEngineWin32File::OpenRead(const AnsiString& name, int64_t wait) { cWin32File::OpenRead(AnsiToUnicode(name), wait); }

void cEngineWin32File::OpenAlways(const AnsiString& name, int64_t wait) {
  OpenOrCreateReadWrite(AnsiToUnicode(name), wait);
}

void cEngineWin32File::WriteText(const AnsiString& text) {
  if (!text.empty()) Write(text.data(), static_cast<uint32_t>(text.size()));
}

void cEngineWin32File::SeekTo(int64_t position) { Seek(position, 0); }

platform::FileHandle cEngineWin32File::doOpenHandle(const std::string& native, uint32_t OpenMode, uint32_t AccessMode,
                                                   uint32_t ShareMode, uint32_t Flags) {
  return platform::OpenFileInFolder(native, AccessMode, ShareMode, OpenMode, Flags);
}

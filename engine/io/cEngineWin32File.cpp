/*
 * Adapts the engine's 8-bit names and shorter calls to the folder file class: names are converted
 * to Unicode before opening, and seeks count from the start.
 */
#include "engine/io/cEngineWin32File.h"

#include "core/text/codec.h"

void cEngineWin32File::OpenRead(const AnsiString& name, int64_t wait) { cWin32File::OpenRead(AnsiToUnicode(name), wait); }

void cEngineWin32File::OpenAlways(const AnsiString& name, int64_t wait) {
  OpenOrCreateReadWrite(AnsiToUnicode(name), wait);
}

// Empty text makes no Write call at all.
void cEngineWin32File::WriteText(const AnsiString& text) {
  if (!text.empty()) Write(text.data(), static_cast<uint32_t>(text.size()));
}

void cEngineWin32File::SeekTo(int64_t position) { Seek(position, 0); }

/*
 * Keeps one process-wide current progress sink and falls back to a static sink whose hooks do
 * nothing. start, progress and done forward to the virtual onStart, onProgress and onDone hooks,
 * which subclasses override.
 */
#include "menu/loader/DataLoaderProgress.h"

namespace {

cDataLoaderProgress& SilentSink() {
  static cDataLoaderProgress sink;
  return sink;
}

cDataLoaderProgress*& CurrentSink() {
  // Starts out pointing at the silent sink, so getProgress returns a valid sink even before any
  // setProgress call.
  static cDataLoaderProgress* current = &SilentSink();
  return current;
}

}  // namespace

cDataLoaderProgress* cDataLoaderProgress::getProgress() { return CurrentSink(); }

cDataLoaderProgress* cDataLoaderProgress::setProgress(cDataLoaderProgress* sink) {
  cDataLoaderProgress* previous = CurrentSink();
  // A null argument puts the silent sink back in place. The previous sink is returned so that the
  // caller can restore it.
  CurrentSink() = sink != nullptr ? sink : &SilentSink();
  return previous;
}

void cDataLoaderProgress::setFileName(const String& name, int64_t size) {
  FFileName = name;
  FMax = size;
}

// Example: after setFileName(name, 500), start(200) passes 500 to onStart, while start(800) passes
// 800.
void cDataLoaderProgress::start(int64_t size) { onStart(FFileName, size > FMax ? size : FMax); }

void cDataLoaderProgress::progress(int64_t count) { onProgress(count); }

void cDataLoaderProgress::done() { onDone(); }

void cDataLoaderProgress::onStart(const String&, int64_t) {}

void cDataLoaderProgress::onProgress(int64_t) {}

void cDataLoaderProgress::onDone() {}

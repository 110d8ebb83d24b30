/*
 * Forwards each progress report to the one sink set with SetSink and drops it while none is set.
 * The sink is a plain pointer the caller owns, so it has to be replaced or cleared before that
 * object goes.
 */
#include "patcher/worker/PatchProgress.h"

namespace {

// The run is single-threaded (the caller's thread), as is the window.
IPatchProgress* g_sink = nullptr;

}  // namespace

namespace PatchProgress {

IPatchProgress* SetSink(IPatchProgress* sink) {
  // Answers the old sink so that a caller can put it back after its run.
  IPatchProgress* previous = g_sink;
  g_sink = sink;
  return previous;
}

IPatchProgress* Sink() { return g_sink; }

void initPatches(int32_t count) {
  if (g_sink != nullptr) g_sink->initPatches(count);
}
void incPatches() {
  if (g_sink != nullptr) g_sink->incPatches();
}
void initDirs(int32_t count) {
  if (g_sink != nullptr) g_sink->initDirs(count);
}
void incDirs() {
  if (g_sink != nullptr) g_sink->incDirs();
}
void initFiles(int32_t count) {
  if (g_sink != nullptr) g_sink->initFiles(count);
}
void incFiles() {
  if (g_sink != nullptr) g_sink->incFiles();
}
void initRecords(int32_t count) {
  if (g_sink != nullptr) g_sink->initRecords(count);
}
void incRecord() {
  if (g_sink != nullptr) g_sink->incRecord();
}
void done() {
  if (g_sink != nullptr) g_sink->done();
}

}  // namespace PatchProgress

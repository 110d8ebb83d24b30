// The progress sink of the data loaders: one process-wide sink is current;
// the sources announce each transfer to it (start with the size, progress
// with the bytes so far, done at the end, also after a failure). The base
// sink does nothing; the main window puts its view (cDataLoaderViewProgress)
// in place while it exists.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cDataLoaderProgress {
 public:
  cDataLoaderProgress() = default;
  virtual ~cDataLoaderProgress() = default;
  cDataLoaderProgress(const cDataLoaderProgress&) = delete;
  cDataLoaderProgress& operator=(const cDataLoaderProgress&) = delete;

  // The current sink; never null (a sink that does nothing when none is set).
  static cDataLoaderProgress* getProgress();
  // Makes the sink current (null: the sink that does nothing) and answers the
  // previous one, which the caller puts back later. The sink is not owned.
  static cDataLoaderProgress* setProgress(cDataLoaderProgress* sink);

  // Stores the name and size for the next start.
  void setFileName(const String& name, int64_t size);
  // onStart with the stored name and the larger of the size and the stored one.
  void start(int64_t size);
  void progress(int64_t count);
  void done();

  String FFileName;
  int64_t FMax = 0;

 protected:
  virtual void onStart(const String& name, int64_t size);
  virtual void onProgress(int64_t count);
  virtual void onDone();
};

// Progress reports of a patch run: the class operations of the progress
// window (four bars: patches, directories, files, records).
//
// The run and its actions report through the functions of PatchProgress;
// they forward to the one process-wide sink (the progress window of a run,
// a recorder in tests) and do nothing while no sink is set. The sink owns
// what a report does: the window creates itself on the first report, moves
// its bars and pumps the caller's messages.
#pragma once

#include <cstdint>

class IPatchProgress {
 public:
  virtual ~IPatchProgress() = default;
  virtual void initPatches(int32_t count) = 0;
  virtual void incPatches() = 0;
  virtual void initDirs(int32_t count) = 0;
  virtual void incDirs() = 0;
  virtual void initFiles(int32_t count) = 0;
  virtual void incFiles() = 0;
  virtual void initRecords(int32_t count) = 0;
  virtual void incRecord() = 0;
  // Closes the window, when there is one.
  virtual void done() = 0;
};

namespace PatchProgress {

// Sets the sink (nullptr: none) and answers the previous one. The caller
// keeps ownership.
IPatchProgress* SetSink(IPatchProgress* sink);
IPatchProgress* Sink();

void initPatches(int32_t count);
void incPatches();
void initDirs(int32_t count);
void incDirs();
void initFiles(int32_t count);
void incFiles();
void initRecords(int32_t count);
void incRecord();
void done();

}  // namespace PatchProgress

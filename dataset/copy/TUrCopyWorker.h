// A copy worker: moves the input of a reader to a writer, in one pass or in
// the passes of a multi-pass reader, behind an optional progress bar that
// shows the bytes read and through which the user can stop the copy.
//
// DoCopy:
//   1. reader Start, writer Start;
//   2. the work size is the reader's size; with a bar, its maximum becomes
//      the work size and its work starts;
//   3. a single-pass reader: DoWork once; a multi-pass reader: for each pass
//      that StartPass finds, OnStartPass, then DoWork;
//   4. the bar's work ends, also after an exception;
//   5. writer Finish, reader Done; after an exception from the writer's
//      Start on, the writer's Finish (once started) and the reader's Done
//      still run, and the exception is passed on.
// A copy that the bar stopped (DoTheWork cleared) is not a success: the
// chunk read then answers 0, so the work ends early, and DoCopy answers false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dataset/copy/IQELProgressBar.h"
#include "dataset/copy/TCopyReadWrite.h"

class TUrCopyWorker {
 public:
  using TStartPassEvent = std::function<void(TUrCopyWorker* Sender)>;

  TUrCopyWorker() = default;
  virtual ~TUrCopyWorker() = default;
  TUrCopyWorker(const TUrCopyWorker&) = delete;
  TUrCopyWorker& operator=(const TUrCopyWorker&) = delete;

  // Runs the whole copy (see above). Answers true when it ran to its end,
  // false when the progress bar stopped it.
  bool DoCopy();

  // The worker owns its reader and writer.
  TCopyInputReader* Reader() const { return FReader.get(); }
  void SetReader(std::unique_ptr<TCopyInputReader> reader) { FReader = std::move(reader); }
  TCopyOutputWriter* Writer() const { return FWriter.get(); }
  void SetWriter(std::unique_ptr<TCopyOutputWriter> writer) { FWriter = std::move(writer); }
  // The bar is not owned; nullptr for none.
  IQELProgressBar* Progress() const { return FProgress; }
  void SetProgress(IQELProgressBar* progress) { FProgress = progress; }
  const TStartPassEvent& OnStartPass() const { return FOnStartPass; }
  void SetOnStartPass(TStartPassEvent handler) { FOnStartPass = std::move(handler); }
  // The reader's size during a copy; -1 before.
  int64_t WorkSize() const { return FWorkSize; }
  // Whether the last copy was stopped through the bar.
  bool Stopped() const { return FStopped; }

 protected:
  // Fires OnStartPass.
  virtual void DoStartPass();
  // The copy itself; the base copies the reader's chunks to the writer.
  virtual void DoWork();
  // Reads up to size bytes from the reader; with a bar the bar advances by
  // the bytes read, and a stop asked for through it ends the read. Answers
  // the bytes read, or 0 at the end or after a stop.
  int32_t ReadChunk(void* buffer, int32_t size);
  // Writes the bytes to the writer; answers whether all were taken.
  bool WriteChunk(const void* buffer, int32_t size);

 private:
  std::unique_ptr<TCopyInputReader> FReader;
  std::unique_ptr<TCopyOutputWriter> FWriter;
  IQELProgressBar* FProgress = nullptr;
  TStartPassEvent FOnStartPass;
  int64_t FWorkSize = -1;
  bool FStopped = false;
};

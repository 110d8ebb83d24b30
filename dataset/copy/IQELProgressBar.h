// The progress bar a copy worker advances and polls: the calls the worker
// makes of the form toolkit's TQELImportHandler, which implements this
// interface (the dataset layer knows no GUI toolkit).
//
// A worker calls SetMax with the number of steps, StartWork, then per step
// IncPosByVal and a test of DoTheWork (it stops when DoTheWork is cleared,
// by the user or the program), and finally EndWork, also after a failure.
#pragma once

#include <cstdint>

class IQELProgressBar {
 public:
  virtual ~IQELProgressBar() = default;
  // The maximum becomes sMax; the position restarts at 0.
  virtual void SetMax(int32_t sMax) = 0;
  // The work begins: DoTheWork is set.
  virtual void StartWork() = 0;
  // Adds Val to the position; answers whether the bar was repainted.
  virtual bool IncPosByVal(int32_t Val) = 0;
  // Whether the work may go on; cleared when an abort was asked for.
  virtual bool DoTheWork() const = 0;
  // The work has ended (DoTheWork cleared).
  virtual void EndWork() = 0;
};

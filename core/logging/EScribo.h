// Failures of the logging library's own (a log file rotation that cannot
// rename, a file writer without a file name). They never reach the code that
// logs: a writer that raises turns fatal and the failure becomes a fatal
// "ScriboSystem" event (EScriboOutputUnavailable below: a line on stderr).
#pragma once

#include "core/base/Exception.h"

class EScribo : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EScribo"; }
};

// A writer's output that stays out of reach (a log file the program may not
// write, a folder that cannot be made): the writer reports it once on stderr
// and writes nothing more, and the program goes on without a fatal event.
class EScriboOutputUnavailable : public EScribo {
 public:
  using EScribo::EScribo;
  const char* ClassName() const override { return "EScriboOutputUnavailable"; }
};

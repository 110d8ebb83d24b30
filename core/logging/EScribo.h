// Failures of the logging library's own (a log file rotation that cannot
// rename, a file writer without a file name). They never reach the code that
// logs: a writer that raises turns fatal and the failure becomes a fatal
// "ScriboSystem" event.
#pragma once

#include "core/base/Exception.h"

class EScribo : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EScribo"; }
};

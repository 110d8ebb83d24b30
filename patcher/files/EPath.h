// Errors of the paths of patch files.
#pragma once

#include "core/base/Exception.h"

// The base of the path errors.
class EPath : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EPath"; }
};

// An output whose path type walks other sub paths than its input's:
// "Der Ausgabepfad ist nicht kompatible mit dem Eingabepfad".
class EPathInvalid : public EPath {
 public:
  using EPath::EPath;
  const char* ClassName() const override { return "EPathInvalid"; }
};

// The errors the data loader raises for its own reasons (a refused name, a
// failed transfer, a file missing on the server). Errors of the local file
// layer (a missing local file) reach the caller as the file layer raised them.
#pragma once

#include "core/base/Exception.h"

class EDataLoaderError : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "EDataLoaderError"; }
};

// A line of an FTP folder listing that is none of the known forms.
class EFTPListParseError : public EDataLoaderError {
 public:
  using EDataLoaderError::EDataLoaderError;
  const char* ClassName() const override { return "EFTPListParseError"; }
};

// The root of every exception the system raises.
//
// The system has two exception trees: its own (`QEL_Exception` and below) and
// the Windows failures (`EWin32` and below). Both derive from `Exception`, so
// that a caller can catch either with one handler. An exception carries a
// UTF-16 message and reports the class name the system gives it (callers log
// and show "ClassName: Message").
#pragma once

#include <exception>
#include <string>

#include "core/text/text.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message);
  ~Exception() override = default;

  const String& Message() const { return FMessage; }
  void SetMessage(String message);

  // The class name as the system names it ("EWin32FileLock" ...).
  virtual const char* ClassName() const { return "Exception"; }

  // The message as UTF-8, for std::exception users (test output, stderr).
  const char* what() const noexcept override { return FWhat.c_str(); }

 private:
  String FMessage;
  std::string FWhat;
};

// Raised by conversions of text to numbers and dates, and by Assign from an
// unsupported class.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EConvertError"; }
};

// Raised for an index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EListError"; }
};

// Base of the system's own exception classes (every one except the EWin32 tree).
class QEL_Exception : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "QEL_Exception"; }
};

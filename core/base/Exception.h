// The root of every exception the system raises.
//
// The system has two exception trees: its own (`QEL_Exception` and below) and
// the Windows failures (`EWin32` and below). Both derive from `Exception`, so
// that a caller can catch either with one handler. An exception carries a
// UTF-16 message and reports the class name the system gives it (callers log
// and show "ClassName: Message").
#pragma once

#include <cstdint>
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

// Raises EListError "List index out of bounds (<index>)".
[[noreturn]] void RaiseListIndexError(int64_t index);

// Raised for an integer overflow (a count or index beyond 32 bits).
class EIntOverflow : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EIntOverflow"; }
};

// Raised for a value outside its permitted range (a negative width, a byte
// count below zero, a character code too long).
class ERangeError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ERangeError"; }
};

// Raised for an argument outside the values a function accepts (a character
// code beyond U+10FFFF or inside the surrogate range).
class EArgumentOutOfRangeException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EArgumentOutOfRangeException"; }
};

// Stream failures: reading beyond the end of a block, a damaged length.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EStreamError"; }
};

class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const override { return "EReadError"; }
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  const char* ClassName() const override { return "EWriteError"; }
};

// Base of the system's own exception classes (every one except the EWin32 tree).
class QEL_Exception : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "QEL_Exception"; }
};

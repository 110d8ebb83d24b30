// The application's exception handling, as a handler a program may set.
//
// Where the system hands an exception to "the application's standard
// exception handling" instead of raising it on (a dataset's
// InternalHandleException, a blob stream's field-change event at its end),
// it calls HandleApplicationException. Without a handler set, an EAbort is
// dropped silently and any other exception is shown in an error message box
// (platform/ui_hooks.h) with its message. A GUI program may set its own
// handler; tests set a recorder. Process-wide; set it before the datasets
// run, not while other threads use them.
#pragma once

#include <exception>
#include <functional>

using TApplicationExceptionHandler = std::function<void(const std::exception&)>;

// Sets the handler (an empty one restores the default) and answers the
// previous one.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler Handler);

// Hands the exception to the handler. Never raises: an exception of the
// handler itself is dropped.
void HandleApplicationException(const std::exception& E);

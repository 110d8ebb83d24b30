// The guard around every handler the form code dispatches.
//
// Nothing may throw through Qt's event loop. Every event handler, signal
// slot and timer tick of the layer and the toolkit runs inside Guard: an
// exception that leaves the handler is caught and shown in an error box
// (its message, the application's title as caption, the error icon), as
// the platform's application shows an exception that escapes an event
// handler. The box itself never raises either.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace platform::qt {

// Runs handler; answers false when it raised (the box was shown).
bool Guard(const std::function<void()>& handler) noexcept;

// Shows the exception in the error box.
void ShowException(const std::exception_ptr& error) noexcept;

// The caption of the error box: the title set here, else Qt's application
// name, else the program file's name.
std::u16string ApplicationTitle();
void SetApplicationTitle(const std::u16string& title);

}  // namespace platform::qt

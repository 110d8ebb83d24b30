// The guard around every handler the form code dispatches.
//
// Nothing may throw through Qt's event loop. Every event handler, signal
// slot and timer tick of the layer and the toolkit runs inside Guard: an
// exception that leaves the handler is caught and shown in an error box
// (its message, the application's title as caption, the error icon), as
// the platform's application shows an exception that escapes an event
// handler. The box itself never raises either.
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace platform::qt {

// Runs handler; answers false when it raised (the box was shown).
bool Guard(const std::function<void()>& handler) noexcept;

// Shows the exception in the error box.
void ShowException(const std::exception_ptr& error) noexcept;

namespace guard_detail {

// A callable of the same parameters as the lambda or functor F (so that Qt
// can count the arguments it takes) that calls F inside the guard.
template <typename F, typename Call>
struct GuardedMaker;

template <typename F, typename C, typename R, typename... A>
struct GuardedMaker<F, R (C::*)(A...) const> {
  static auto Make(F f) {
    return [f = std::move(f)](A... args) { Guard([&] { f(std::forward<A>(args)...); }); };
  }
};

template <typename F, typename C, typename R, typename... A>
struct GuardedMaker<F, R (C::*)(A...)> {
  static auto Make(F f) {
    return [f = std::move(f)](A... args) mutable { Guard([&] { f(std::forward<A>(args)...); }); };
  }
};

}  // namespace guard_detail

// The handler (a lambda or functor, not a generic one) wrapped in the guard,
// taking the same parameters.
template <typename F>
auto Guarded(F handler) {
  return guard_detail::GuardedMaker<F, decltype(&F::operator())>::Make(std::move(handler));
}

// Connects a signal to a handler that runs inside the guard (the context
// object ends the connection when it is freed).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection GuardedConnect(const Sender* sender, Signal signal, const QObject* context, Handler handler) {
  return QObject::connect(sender, signal, context, Guarded(std::move(handler)));
}

// The caption of the error box: the title set here, else Qt's application
// name, else the program file's name.
std::u16string ApplicationTitle();
void SetApplicationTitle(const std::u16string& title);

}  // namespace platform::qt

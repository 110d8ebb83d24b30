/*
 * Keeps one process-wide exception handler in a function-local static and routes each exception to
 * it. When none is set, it shows an error box instead.
 */
#include "dataset/framework/ApplicationException.h"

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/framework/EDatabaseError.h"
#include "platform/ui_hooks.h"

namespace {

TApplicationExceptionHandler& Handler() {
  static TApplicationExceptionHandler handler;
  return handler;
}

// The default: an error box with the exception's message (EAbort is silent).
void ShowException(const std::exception& E) {
  if (dynamic_cast<const EAbort*>(&E) != nullptr) return;
  const auto* own = dynamic_cast<const Exception*>(&E);
  // The layer's own Exception supplies its text through Message(); the what() text of any other
  // exception is decoded from UTF-8.
  const String text = own != nullptr ? own->Message() : Utf8ToUnicode(E.what());
  platform::MessageBox(text, u"Fehler", platform::kMbOk | platform::kMbIconError);
}

}  // namespace

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler Handler_) {
  // The moved-from static is assigned the new handler on the next line.
  TApplicationExceptionHandler previous = std::move(Handler());
  Handler() = std::move(Handler_);
  return previous;
}

void HandleApplicationException(const std::exception& E) {
  try {
    // The catch-all swallows exceptions from the handler or the message box, so this call never
    // raises.
    if (Handler()) Handler()(E);
    else ShowException(E);
  } catch (...) {
  }
}

/*
 * Implements the logging event. The setters mark the built text stale, and getLogMsg assembles the
 * message, parameter list, Win32 error and exception into one text, which is cached until the next
 * change. The static helpers name and describe any std::exception: the library's own Exception
 * class reports its own name, and other exceptions use the C++ runtime type name. Their messages
 * are cut to 1024 code units.
 */
#include "core/logging/cScriboParameter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/base/Exception.h"
#include "core/files/Win32Exceptions.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"

namespace {

// Cuts a text to at most max code units without splitting a surrogate pair.
String CutText(String text, size_t max) {
  if (text.size() <= max) return text;
  size_t n = max;
  // e.g. with max 4 and a high surrogate at index 3, 3 units are kept, so the result can be one
  // unit shorter than max.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  text.resize(n);
  return text;
}

// Puts a part in front of the text with one blank between (or alone).
String PutInFront(const String& part, const String& text) { return text.empty() ? part : part + u" " + text; }

}  // namespace

cScriboParameter::cScriboParameter(TScriboLevel Level, String Name, String Msg, std::vector<TVarRec> Params)
    : FLevel(Level), FName(std::move(Name)), FMsg(std::move(Msg)), FParams(std::move(Params)) {}

cScriboParameter::cScriboParameter(const cScriboParameter& Src)
    : FLevel(Src.FLevel),
      FName(Src.FName),
      FMsg(Src.FMsg),
      FParams(Src.FParams),
      FWin32Error(Src.FWin32Error),
      FHasWin32Err(Src.FHasWin32Err),
      FException(Src.FException) {}

void cScriboParameter::SetMsg(String Msg) {
  FMsg = std::move(Msg);
  // Unlike the other setters, this one also empties the cached text.
  FLogMsgBuilt = false;
  FLogMsg.clear();
}

void cScriboParameter::SetWin32Error(uint32_t ErrNo) {
  FWin32Error = ErrNo;
  FHasWin32Err = true;
  FLogMsgBuilt = false;
}

void cScriboParameter::SetException(const std::exception* E) {
  FException = E;
  FLogMsgBuilt = false;
}

const String& cScriboParameter::getLogMsg() {
  if (FLogMsgBuilt) return FLogMsg;
  String text = FMsg;
  if (!FParams.empty()) {
    text += u" (";
    bool first = true;
    bool previousEmpty = true;
    for (const TVarRec& p : FParams) {
      String value = VarRecToText(p);
      // With the parameters "key=" and 5, the text ends in "=" after a non-empty value, so 5 joins
      // directly and gives "Msg (key=5)".
      if (!first && !(text.back() == u'=' && !previousEmpty)) text += u", ";
      text += value;
      previousEmpty = value.empty();
      first = false;
    }
    text += u")";
  }
  if (FHasWin32Err) {
    String part = u"Win32Error: " + CardinalToString(FWin32Error) + u" " + EWin32::getWin32ErrMsg(FWin32Error);
    // The Win32 part goes in front first and the exception part after it, so the exception part
    // ends up leading the text.
    text = PutInFront(part, text);
  }
  if (FException != nullptr) {
    String part = ExceptionClassName(*FException) + u" - " + ExceptionMessage(*FException);
    text = PutInFront(part, text);
  }
  FLogMsg = std::move(text);
  FLogMsgBuilt = true;
  return FLogMsg;
}

String cScriboParameter::ExceptionClassName(const std::exception& E) {
  // The library's own class names are ASCII, so they are widened directly.
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return AsciiToUnicode(own->ClassName());
  const char* mangled = typeid(E).name();
  int status = 0;
  // When demangling fails, the mangled name is used; std::free also accepts the null result.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  String name = Utf8ToUnicode(status == 0 && demangled != nullptr ? demangled : mangled);
  std::free(demangled);
  return name;
}

String cScriboParameter::ExceptionMessage(const std::exception& E) {
  if (const auto* own = dynamic_cast<const Exception*>(&E)) return CutText(own->Message(), 1024);
  return CutText(Utf8ToUnicode(E.what()), 1024);
}

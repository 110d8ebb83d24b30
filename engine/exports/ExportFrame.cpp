#include "engine/exports/ExportFrame.h"

#include <new>
#include <typeinfo>

#include "core/base/Exception.h"
#include "core/files/Win32Exceptions.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/data/DataFile.h"
#include "engine/exports/cHandleList.h"

namespace vorx {

namespace {

// The module the engine's exception texts name.
constexpr const char* kModuleName = "VORNIX32MT";

bool IsOfClass(const std::exception* e, ExceptionClass cls) {
  switch (cls) {
    case ExceptionClass::kInvalidHandle:
      return dynamic_cast<const EVornixsInvalidHandle*>(e) != nullptr;
    case ExceptionClass::kInvalidTaskNo:
      return dynamic_cast<const EVornixsInvalidTaskNo*>(e) != nullptr;
    case ExceptionClass::kNone:
      return false;
  }
  return false;
}

}  // namespace

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.vorxfunc"); }

AnsiString ExceptionText(const std::exception* e) {
  if (e == nullptr)
    return "Falscher Aufruf: Keine Exception \xFC"
           "bergeben";
  AnsiString text;
  try {
    if (const auto* own = dynamic_cast<const Exception*>(e)) {
      text = AnsiString("Exception ") + own->ClassName() + " in Modul " + kModuleName + ". " +
             UnicodeToAnsi(own->Message());
    } else {
      text = AnsiString("Exception ") + typeid(*e).name() + " in Modul " + kModuleName + ". " + Utf8ToAnsi(e->what());
    }
  } catch (...) {
    return "Fehler bei ExceptionErrorMessage";
  }
  if (text.size() > kMaxExceptionText) text.resize(kMaxExceptionText);
  return text;
}

int32_t MapExceptionToResult(engine_log::cScriboLogger* logger, const std::exception* exception,
                             const AnsiString& place, int32_t default_result, int32_t class_result,
                             ExceptionClass exception_class) {
  int32_t result = default_result;
  try {
    if (exception != nullptr && IsOfClass(exception, exception_class)) result = class_result;
    const AnsiString text = ExceptionText(exception);
    bool logged = false;
    if (logger != nullptr) {
      try {
        logger->error(text + "-" + place);
        if (const auto* file_error = dynamic_cast<const EWin32File*>(exception))
          logger->Win32ErrNo(UnicodeToAnsi(file_error->Message()), static_cast<int32_t>(file_error->ErrNo()));
        logged = true;
      } catch (...) {
      }
    }
    if (!logged) ShowError(nullptr, text, place);
  } catch (...) {
  }
  return result;
}

int32_t MapCurrentException(const AnsiString& place, int32_t default_result, int32_t class_result,
                            ExceptionClass exception_class) {
  try {
    throw;
  } catch (const std::exception& e) {
    return MapExceptionToResult(Log(), &e, place, default_result, class_result, exception_class);
  } catch (...) {
    // Not an exception of any known kind: logged as such, default result.
    const EVornixs unknown(u"Exception unbekannter Art");
    return MapExceptionToResult(Log(), &unknown, place, default_result, class_result, ExceptionClass::kNone);
  }
}

DataFile& FileOf(int32_t task, int32_t file) { return cHandleList::Instance().Get(task, file); }

void Need(const void* pointer, const char* what) {
  if (pointer == nullptr) throw EVornixs(AnsiToUnicode(AnsiString("Kein Puffer: ") + what));
}

int32_t Translate(int32_t code, std::initializer_list<std::pair<int32_t, int32_t>> pairs, int32_t other, bool failed) {
  if (code == 0) return failed ? other : idxResOk;
  // An opening whose file was replaced by one of another layout, or whose
  // file lost its name (renamed over, removed): whatever the call, the file
  // must be opened again.
  if (code == kWeLayoutChanged || code == kWeFileUnnamed) return idxResOpenFailed;
  // A killed writer's change this program may not put back: no answer of
  // the call is to be trusted (a read is no "not found").
  if (code == kWeChangeNotPutBack) return idxResFailed;
  for (const auto& [work_error, result] : pairs)
    if (work_error == code) return result;
  return other;
}

}  // namespace vorx

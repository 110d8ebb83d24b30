/*
 * Builds the messages and error numbers of the Windows exception classes, and reads the system's
 * text for a number.
 */
#include "core/files/Win32Exceptions.h"

#include <string>

#include "core/text/codec.h"
#include "platform/win/win_error.h"

// The number is read here, so the exception must be made right after the failed call.
EWin32::EWin32(const String& Msg) : Exception(Msg), FErrNo(platform::GetLastError()) {}

EWin32::EWin32(const String& Msg, uint32_t ErrNo)
    : Exception(Msg + u" Lasterror " + AsciiToUnicode(std::to_string(ErrNo))), FErrNo(ErrNo) {}

String EWin32::getWin32ErrMsg(uint32_t errNo) {
  String text = Utf8ToUnicode(platform::ErrorMessageText(errNo));
  while (!text.empty() && text.back() == u'\n') text.pop_back();
  while (!text.empty() && text.back() == u'\r') text.pop_back();
  return text;
}

EWin32File::EWin32File(const String& Msg, const String& FileName, uint32_t ErrNo)
    : EWin32(Msg + u" Datei: " + FileName, ErrNo) {}

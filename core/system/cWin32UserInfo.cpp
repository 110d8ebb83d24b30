/*
 * Returns the logon and computer names from the platform layer as UTF-16; on failure DoThrow
 * chooses between raising EWin32UserInfo and returning a fixed fallback text.
 */
#include "core/system/cWin32UserInfo.h"

#include <string>

#include "core/text/codec.h"
#include "platform/win/user_info.h"

String cWin32UserInfo::UserName(bool DoThrow) {
  std::string name;
  if (platform::GetUserName(&name)) return Utf8ToUnicode(name);
  if (DoThrow) throw EWin32UserInfo(u"cWin32UserInfo.UserName");
  return u"unknown user";
}

String cWin32UserInfo::ComputerName(bool DoThrow) {
  std::string name;
  if (platform::GetComputerName(&name)) return Utf8ToUnicode(name);
  if (DoThrow) throw EWin32UserInfo(u"cWin32UserInfo.ComputerName");
  return u"unknown computer";
}

// The user's logon name and the computer's name.
#pragma once

#include "core/files/Win32Exceptions.h"
#include "core/text/text.h"

class cWin32UserInfo {
 public:
  // The logon name (at most 256 characters). On failure EWin32UserInfo
  // "cWin32UserInfo.UserName" (with the last error) when DoThrow, else
  // "unknown user".
  static String UserName(bool DoThrow);
  // The computer name (at most 15 characters). On failure EWin32UserInfo
  // "cWin32UserInfo.ComputerName" when DoThrow, else "unknown computer".
  static String ComputerName(bool DoThrow);
};

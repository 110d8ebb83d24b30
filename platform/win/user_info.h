// The user and the machine: user name (GetUserNameW), computer name
// (GetComputerNameW) and the user's known folders (SHGetKnownFolderPath).
//
// Texts are UTF-8; the Windows buffer limits count UTF-16 code units, as the
// Windows functions do.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t kErrorBufferOverflow = 111;
constexpr uint32_t kUserNameBufferSize = 257;     // characters, terminator included
constexpr uint32_t kComputerNameBufferSize = 16;  // characters, terminator included

// The logon name of the user the process runs as (the password database
// entry of the effective user id, else $USER). Fails with 122 when it does
// not fit a buffer of 257 characters with its terminator, and with 1332 when
// no name is known.
bool GetUserName(std::string* name);

// The computer name as Windows gives it: the host name up to its first ".",
// upper-cased. A name of more than 15 characters does not fit the buffer of
// 16 and fails with 111, as on Windows.
bool GetComputerName(std::string* name);

// The rule of GetComputerName applied to a given host name.
bool ComputerNameFromHostName(const std::string& host_name, std::string* name);

// Whether the process runs with the rights of the machine's administrators
// (on Windows: its token is a member of the local Administrators group). Here:
// the effective user id is 0. A failing system call counts as no.
bool IsAdministrator();

// The number of UTF-16 code units of a UTF-8 text (as platform/utf8.h
// converts it).
size_t Utf16Length(const std::string& utf8);

// Known folders, mapped to the XDG base folders:
//   kLocalAppData    -> $XDG_DATA_HOME    (~/.local/share)
//   kLocalAppDataLow -> $XDG_STATE_HOME   (~/.local/state)
//   kRoamingAppData  -> $XDG_CONFIG_HOME  (~/.config)
//   kDocuments       -> XDG_DOCUMENTS_DIR of ~/.config/user-dirs.dirs (~/Documents)
//   kDesktop         -> XDG_DESKTOP_DIR likewise (~/Desktop)
//   kProfile         -> $HOME
enum class KnownFolder { kLocalAppData, kLocalAppDataLow, kRoamingAppData, kDocuments, kDesktop, kProfile };

// The folder's native path without a trailing slash; "" when it cannot be
// determined (no home folder). The folder need not exist.
std::string GetKnownFolderPath(KnownFolder folder);

// The user's language as the locale settings name it (GetLocaleInfo's
// abbreviated language name stands on it): the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty ("fr_CH.UTF-8", "de", "C"); "" when none
// is.
std::string UserLanguage();

}  // namespace platform

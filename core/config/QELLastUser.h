// The process-wide user abbreviation.
//
// The first caller of GetLastUser in a process decides the user abbreviation
// for the rest of the process; later callers get that value whatever they
// pass, until ResetLastUser. An empty abbreviation counts as "ZZ" (no user
// known): "BLINIT" + "" + ".INI" would be the main ini file, and the user's
// settings must never land there.
#pragma once

#include "core/text/text.h"

// Last user := "ZZ", not set (module start, and the menu's login reload).
void ResetLastUser();
// Last user := user ("ZZ" when empty), set.
void SetLastUser(const String& user);
// SetLastUser only while no user is set.
void SetLastUserIfNotSet(const String& user);
// SetLastUserIfNotSet(user), then the current last user.
String GetLastUser(const String& user);

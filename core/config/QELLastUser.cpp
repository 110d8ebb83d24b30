/*
 * Keeps the abbreviation and a set-flag in two globals; only SetLastUser and ResetLastUser change
 * them, and GetLastUser sets them only once.
 */
#include "core/config/QELLastUser.h"

namespace {

String g_lastUser = u"ZZ";
bool g_lastUserSet = false;

}  // namespace

void ResetLastUser() {
  g_lastUser = u"ZZ";
  g_lastUserSet = false;
}

void SetLastUser(const String& user) {
  g_lastUser = user.empty() ? String(u"ZZ") : user;
  g_lastUserSet = true;
}

void SetLastUserIfNotSet(const String& user) {
  if (!g_lastUserSet) SetLastUser(user);
}

String GetLastUser(const String& user) {
  SetLastUserIfNotSet(user);
  return g_lastUser;
}

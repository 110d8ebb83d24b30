// Why this process may not write a file: a short text for the messages that
// must tell an administrator what to change (the Windows error number of a
// failed open says "access denied" for a read-only file system and for
// missing rights alike).
#pragma once

#include <string>

namespace platform {

// The cause that keeps this process from writing the existing file at path
// (a platform or Windows path), in German, UTF-8: "Dateisystem
// schreibgeschützt" when its file system is mounted read-only; "keine
// Schreibrechte (Rechte 0644, Besitzer 1001, Gruppe 1100; Prozess 1002,
// Gruppen ...)" when its rights do not let this user write it; "" when
// neither holds (the failure had another cause).
std::string WriteRefusalCause(const std::string& path);

// "Prozess 1002, Gruppen 1100 1200": the user and the groups this process
// acts with, for such messages.
std::string ProcessIdentityText();

}  // namespace platform

// The installation's own unprivileged user, whose rights a program running
// as root takes for its steps in folders the installation's group may
// write (platform/shared_folder.h).
//
// SETTING FILE: "site.conf" in the machine folder (PlatformRoot(),
// platform/root.h), written by install-site. Lines "key=value"; blank
// lines and lines starting with "#" are skipped. The key "user" names the
// user by name or by its numeric user ID:
//
//   # root's steps in shared folders take this user's rights
//   user=qelsite
//
// The machine folder may be written by the installation's group, so the
// file is trusted only as root left it: a regular file (not a link) of a
// single name, owned by root, that neither its group nor others may write.
// The user must not be root.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SiteUser {
  uint32_t uid = 0;
  // Its primary group from the user database; a user the database does not
  // know (a numeric user) has the group of its own number.
  uint32_t gid = 0;
};

// The setting file's name in the machine folder.
inline constexpr const char* kSiteUserFile = "site.conf";

// Reads the setting (read anew on every call: it is needed only when root
// opens, makes, moves or removes a file in a shared folder). False with
// *why (German, for the refusal message) when the file is missing, not
// trusted, or names no user or root.
bool FindSiteUser(SiteUser* user, std::string* why);

}  // namespace platform

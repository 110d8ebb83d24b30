// The platform roots: the folders that hold what Windows keeps in the system.
//
// Machine-wide data (the local-machine and classes-root registry hives,
// win.ini, the drive table, ini files named without a folder) lies in the
// machine folder, /etc/qelmont by default: every user's programs and a setup
// run as root meet the same settings there. The installation's
// administrators make it writable by root and the installation's group
// (docs/ADMIN.md, "Where the configuration lives").
//
// Per-user data (the current user's hive) lies in the user folder,
// $XDG_CONFIG_HOME/qelmont, else ~/.config/qelmont (the home folder from
// HOME, else from the user database). There is no fallback into a shared
// temporary folder.
//
// QEL_PLATFORM_ROOT names one folder for both; tests and the demo set it so
// that they never touch the machine's or the user's own settings.
// QEL_MACHINE_ROOT names another machine folder (tests of the split).
//
// A root folder is used only when it belongs to root or to the running user
// and others may not write it (CheckRootFolder): a folder that another user
// made, or one that anybody may change, would let that user decide which
// data folder, drive letters and engine the programs take.
//
// Machine-wide names (shared memory, named mutexes and their lock files) that
// guard a shared file carry a namespace derived from that file's identity
// (platform/ipc/named_object.h); the others carry a namespace derived from
// QEL_PLATFORM_ROOT, so that tests running in parallel, each with its own
// root, never meet each other's objects. Without it the namespace is empty.
#pragma once

#include <string>

namespace platform {

// The machine folder as an absolute native path (UTF-8), without a trailing
// slash: QEL_PLATFORM_ROOT, else QEL_MACHINE_ROOT, else "/etc/qelmont". Read
// from the environment on every call, so that a test may change it.
std::string PlatformRoot();

// The user folder (see above): QEL_PLATFORM_ROOT, else the user's XDG
// configuration folder + "/qelmont". Empty when the user has no home folder.
std::string UserRoot();

// The user's cache folder for files the programs fetch: $XDG_CACHE_HOME/qelmont,
// else ~/.cache/qelmont. Empty when the user has no home folder.
std::string UserCacheRoot();

// Whether a root folder may be used: true when it does not exist (writers
// create it) or is a folder that belongs to root or the running user and that
// others may not write. Else false with 5 (3 for an empty name), and a line
// on stderr naming the folder and why, once per folder and process.
bool CheckRootFolder(const std::string& folder);

// The namespace of machine-wide names: "" without QEL_PLATFORM_ROOT, else
// "q" and eight hexadecimal digits of a hash of the root path.
std::string MachineNamespace();

// The folder of the machine-wide named objects: the objects folder when it
// exists, else /dev/shm, else the temporary folder (platform/ipc/
// object_folder.h).
std::string MachineObjectFolder();

}  // namespace platform

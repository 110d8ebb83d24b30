// The platform root: the folder that holds what Windows keeps in the system
// (the registry hives, win.ini, the drive table, the service records).
//
// By default it is the user's configuration folder ($XDG_CONFIG_HOME/qelmont,
// else ~/.config/qelmont). The environment variable QEL_PLATFORM_ROOT names
// another folder; tests and the demo set it so that they never touch the
// user's own settings.
//
// Machine-wide names (shared memory, named mutexes and their lock files) that
// guard a shared file carry a namespace derived from that file's identity
// (platform/ipc/named_object.h); the others carry a namespace derived from
// the root, so that tests running in parallel, each with its own root, never
// meet each other's objects. The default root has the empty namespace.
#pragma once

#include <string>

namespace platform {

// The platform root as an absolute native path (UTF-8), without a trailing
// slash. Read from the environment on every call, so that a test may change it.
std::string PlatformRoot();

// The namespace of machine-wide names: "" for the default root, else "q" and
// eight hexadecimal digits of a hash of the root path.
std::string MachineNamespace();

// The folder for machine-wide lock files of named objects (/dev/shm when it
// exists, else the temporary folder).
std::string MachineObjectFolder();

}  // namespace platform

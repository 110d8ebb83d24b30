// Loading shared libraries (LoadLibrary, GetProcAddress, FreeLibrary,
// GetModuleFileName), and the one place that maps the system's Windows file
// names of programs and libraries to this platform's file names.
//
// The system names its modules as Windows does ("VORNIX32.DLL", "MENU.EXE").
// On this platform a library "X.DLL" is the file "libX.so" and a program
// "X.EXE" is the file "X", with a few names fixed by the build (see
// MapModuleName). Code above this layer keeps the Windows names; paths handed
// to LoadModule and to the process functions are mapped here.
//
// Engine code runs with the rights of its caller, so a library is loaded only
// from an absolute path to an existing regular file, never through the
// working folder or the generic library search path, and only when nobody
// but root and the caller can change it: the file must be owned by root or
// the current user and writable by neither group nor others, and every
// folder from the file's up to "/" must be owned by root or the current user
// and not writable by others (unless it has the sticky bit, as /tmp). The
// file is opened once, without waiting (a named pipe or a device is refused
// at once, never waited on); that opened file is checked and loaded (through
// its descriptor), so a file swapped in after the check is never loaded. The
// caller logs the path that was loaded (ModuleFileName).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A loaded library; nullptr is none.
using ModuleHandle = void*;

constexpr uint32_t kErrorBadExeFormat = 193;

// The platform's file name of a Windows module name (the file-name part only,
// matched without regard to case): "VORNIX32.DLL" -> "libVORNIX32.so",
// "VORNIX32MT.DLL" -> "libVORNIX32MT.so", "QELLogDLL.dll" -> "libQELLogDLL.so",
// "Tarnwick.dll" -> "libTarnwick.so", "Mendra32.dll" -> "libMendra32.so",
// "MENU.EXE" -> "menu", "TOLVANE.EXE" -> "Tolvane"; any other "X.DLL" ->
// "libX.so" and "X.EXE" -> "X"; a name with another extension (or a name that
// is already a platform name) stays as it is.
std::string MapModuleName(const std::string& windows_name);

// A path with its last component mapped by MapModuleName ("\" and "/" both
// separate components; the folder part is kept as given).
std::string MapModulePath(const std::string& path);

// LoadLibrary by explicit path. The file name is mapped (MapModulePath) and
// the path resolved to a native one; then it must be absolute (else 87), name
// an existing regular file (else 126), pass the ownership and rights checks
// above (else 5), and be a loadable library (else 193). Loaded with every
// symbol bound at once and its symbols kept private to it. Loading a library
// that is already loaded answers the same handle and counts one more use.
ModuleHandle LoadModule(const std::string& path);

// GetProcAddress: the address of an exported symbol, nullptr (127) when the
// library has none of that name.
void* GetModuleSymbol(ModuleHandle module, const char* name);

// FreeLibrary: one use less; the library is unloaded after its last use.
bool FreeModule(ModuleHandle module);

// GetModuleFileName: the native path the library was loaded from ("" for an
// invalid handle).
std::string ModuleFileName(ModuleHandle module);

// The handle of the loaded library (or program) that contains the address,
// without counting a use; nullptr when none does. A library compares its own
// handle with what LoadModule answered to recognise itself.
ModuleHandle ModuleHandleOfAddress(const void* address);

// The load address of the loaded library (or program) that contains the
// address (Windows' instance handle of a module), 0 when none does (126).
// Two modules loaded in one process have different load addresses.
uintptr_t ModuleLoadAddress(const void* address);

}  // namespace platform

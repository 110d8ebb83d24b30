// The registry: three hives (classes root, current user, local machine), each
// a text file: the current user's under the user folder, the other two under
// the machine folder (platform/root.h); a root folder that is refused there
// fails reads and writes with 5.
//
// The system keeps a little configuration in the Windows registry: the data
// folder and the workstation number ("Software\Qelmont Systems\Config"), the
// machine-wide environment, service records and the default-program
// registration. Here each hive is one file, <root>/registry/<HIVE>.reg:
//
//   ; Qelmont registry hive HKEY_CURRENT_USER (format 1, UTF-8, LF or CR LF)
//   [Software]
//   [Software\Qelmont Systems]
//   [Software\Qelmont Systems\Config]
//   "Dir"=sz:C:\DORNAKE\BLDAT
//   "WorkStation"=sz:7
//   @=sz:the default value of the key
//   "Retries"=dword:0000000c
//
// - Lines starting with ";" and empty lines are comments. Every other line is
//   a key header "[path]" (the full path below the hive root, components
//   joined by "\", as first written) or a value of the key above it:
//   "name" (or @ for the unnamed default value), "=", the type ("sz" for a
//   text, "dword" for a 32-bit number in 8 hexadecimal digits) and ":" and
//   the data. The root of the hive is the header "[]".
// - In key paths, names and texts the characters "%", CR, LF, the other
//   control characters, and in paths "]" and in names a double quote are
//   written as "%" and two hexadecimal digits, so that any text survives.
// - Every key appears in its own header, its parent before it. A hive file
//   that does not exist holds the keys that every Windows system has
//   (Software, SOFTWARE, Environment, the session manager's environment).
//
// Key paths, key names and value names compare without regard to case
// (simple case mapping); leading, trailing and doubled backslashes of a path
// are ignored. Writes read the hive, change it and write it back under the
// hive's update lock, atomically (platform/win/profile_file.h), so writers of
// several processes never lose each other's changes; readers never lock. A
// hive that exists but cannot be read or parsed fails every read and every
// write (it is never overwritten as if it were empty).
//
// Texts are UTF-8. Every function that fails sets the thread's last error:
// 2 for a missing key or value, 13 for a value of another type, 1015 for a
// damaged hive, 87 for an invalid argument, 5 or another mapped error when
// the hive cannot be written (for example a read-only platform root). The
// caller sees every failure; nothing is written elsewhere instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RegHive { kClassesRoot, kCurrentUser, kLocalMachine };

// Value types (REG_SZ, REG_DWORD).
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegDword = 4;

constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorRegistryCorrupt = 1015;

struct RegValue {
  uint32_t type = kRegSz;
  std::string text;    // kRegSz
  uint32_t dword = 0;  // kRegDword
};

// The root folder of a hive (the user folder for the current user's, else the
// machine folder), the file of a hive ("<root>/registry/HKEY_CURRENT_USER.reg"
// ...) and its Windows name ("HKEY_CURRENT_USER").
std::string RegistryHiveRoot(RegHive hive);
std::string RegistryHivePath(RegHive hive);
const char* RegistryHiveName(RegHive hive);

// RegOpenKeyEx without creating: true when the key exists.
bool RegKeyExists(RegHive hive, const std::string& key);

// RegCreateKeyEx: creates the key with every missing parent; true when it
// exists afterwards.
bool RegCreateKey(RegHive hive, const std::string& key);

// RegQueryValueEx. The name "" is the key's default value.
bool RegQueryValue(RegHive hive, const std::string& key, const std::string& name, RegValue* value);
bool RegQueryString(RegHive hive, const std::string& key, const std::string& name, std::string* text);
bool RegQueryDword(RegHive hive, const std::string& key, const std::string& name, uint32_t* number);

// RegSetValueEx. With create_key the key is created first when missing;
// without it a missing key fails with 2 and nothing is written.
bool RegSetString(RegHive hive, const std::string& key, const std::string& name, const std::string& text,
                  bool create_key = true);
bool RegSetDword(RegHive hive, const std::string& key, const std::string& name, uint32_t number,
                 bool create_key = true);

// RegDeleteValue: fails with 2 when the key or the value is missing.
bool RegDeleteValue(RegHive hive, const std::string& key, const std::string& name);

// RegDeleteTree of the key itself: deletes the key with every key and value
// below it. Fails with 2 when missing; the hive root cannot be deleted (5).
bool RegDeleteKey(RegHive hive, const std::string& key);

// RegEnumKeyEx / RegEnumValue: the names of the direct sub-keys, or of the
// values ("" for the default value), as first written, in file order.
bool RegEnumKeys(RegHive hive, const std::string& key, std::vector<std::string>* names);
bool RegEnumValues(RegHive hive, const std::string& key, std::vector<std::string>* names);

}  // namespace platform

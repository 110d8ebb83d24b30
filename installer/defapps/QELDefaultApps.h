// Registration of the family's address program as a default-program
// candidate for contact files (unit QELDefaultApps): a file type with icon
// and open command under the classes root, and the capabilities that the
// default-programs settings list under the local machine.
//
// Registry written for a program (P = ProgID "qelmont." + unique name, N =
// unique name; every value a text, "@" the key's default value):
//
//   hive           key                                         value               data
//   classes root   P                                           @                   application name
//   classes root   P                                           FriendlyTypeName    application name
//   classes root   P\DefaultIcon                               @                   icon path "," icon index
//   classes root   P\shell\open\command                        @                   "<program path>" "%1"
//   local machine  SOFTWARE\Qelmont                            (key only)
//   local machine  SOFTWARE\Qelmont\N                          (key only)
//   local machine  SOFTWARE\Qelmont\N\Capabilities             ApplicationName     application name
//   local machine  SOFTWARE\Qelmont\N\Capabilities             ApplicationDescription  description
//   local machine  SOFTWARE\Qelmont\N\Capabilities\FileAssociations  each extension  P
//   local machine  SOFTWARE\RegisteredApplications             "Qelmont." N        SOFTWARE\Qelmont\N\Capabilities
//
// The open command quotes the program path and the file ("<path>" "%1"),
// so that a path or a file name with blanks stays one word and no prefix of
// the path is ever run; an older unquoted command reads as not registered
// (the script then registers again). Program and icon paths are always
// absolute (cQELDefAppOptions::getFileName).
//
// Registering writes the rows in table order and stops at the first key or
// value that cannot be written (false). Unregistering deletes the keys of P
// and of N (what does not exist is skipped), SOFTWARE\Qelmont only when no
// other program's key is left below it, and the RegisteredApplications
// value; any other failure stops it (false). The test reads every value row
// and compares it exactly (a missing value reads as empty text); any
// failure to read answers false.
#pragma once

#include <vector>

#include "core/lists/cNamedList.h"
#include "platform/win/registry.h"

namespace tarnwick {

// The install folder of the registration and the file names made from it
// (process-wide).
class cQELDefAppOptions {
 public:
  static cQELDefAppOptions& getInstance();

  void setInstallDir(const String& dir);
  // The name itself, made absolute, when a file of that name exists (a
  // relative name from the current folder); else the install folder joined
  // with the name when it is set; else the name in the program folder of the
  // module's ini-built name server.
  String getFileName(const String& name) const;

  String FInstallDir;
  bool FInstallDirSet = false;
};

class cQELDefAppProgram : public cNamedListEle {
 public:
  cQELDefAppProgram(const String& uniqueName, const String& appName, const String& description,
                    const String& exeName, const String& iconName, int32_t iconIndex,
                    std::vector<String> mappedExts);

  // "qelmont." + the unique name.
  String getProgID() const;
  bool doRegister() const;
  bool doUnRegister() const;
  bool isRegistered() const;

  // One row of the table above (valueName "" is the default value).
  struct TRegRow {
    platform::RegHive hive;
    String key;
    bool keyOnly;
    String valueName;
    String value;
  };
  // The rows for this program, in table order.
  std::vector<TRegRow> registryRows() const;

  String FAppName;
  String FAppDescription;
  String FExeName;
  String FIconName;
  int32_t FIconIndex = 0;
  std::vector<String> FMappedExts;
};

// The programs that can be registered (one: the address program, index 0).
class cQELDefAppPrograms : public cNamedList {
 public:
  cQELDefAppPrograms();
  // The program of that index; nullptr for any other.
  cQELDefAppProgram* getItems(int32_t index) const;
};

}  // namespace tarnwick

// An installation for the tests of the real check kinds: a platform root of
// the test's own whose registry names a data folder (path type sptQELDir),
// a "BLINIT.INI" there whose "EXEPfad" names a program folder (sptBrellock),
// and the eight kinds registered. The process-wide objects of the checks
// (run-time data, master list, translator) are read anew and freed at the
// end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "menu/checks/TSetupCheckType.h"
#include "menu/checks/TSetupVersDateTypes.h"
#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheck.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "tests/testsupport/temp_dir.h"

class cMenuItem;
class cSetupInstChkVersDate;

namespace menutest {

class KindsContext {
 public:
  // "EXEPfad" names exeDir, or a program folder of the context's own.
  explicit KindsContext(const std::string& exeDir = std::string());
  ~KindsContext();
  KindsContext(const KindsContext&) = delete;
  KindsContext& operator=(const KindsContext&) = delete;

  const std::string& dataDir() const { return data_.path(); }
  const std::string& exeDir() const { return exePath_; }
  // The name under the program folder as the checks build it (joined with a
  // backslash).
  String Exe(const std::u16string& name) const;
  // A native path under the program folder.
  std::string ExeFile(const std::string& name) const { return exePath_ + "/" + name; }

 private:
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir data_;
  qeltest::TempDir exe_;
  std::string exePath_;
};

// Releases the process-wide objects of the checks (run-time data, master
// list, translator, last user).
void ReleaseCheckSingletons();

// Files of a check under a path type.
cSetupFileName Files(uint8_t pathType, const std::u16string& names);

// The checks a set is made of, in this order.
template <typename... Checks>
std::vector<std::unique_ptr<cSetupInstallCheck>> CheckList(Checks... checks) {
  std::vector<std::unique_ptr<cSetupInstallCheck>> list;
  (list.push_back(std::move(checks)), ...);
  return list;
}

// A version/date check, run in every run type, of the files under the path
// type against the reference.
std::unique_ptr<cSetupInstChkVersDate> VersDateCheck(TSetupRecommendation recommendation, TSetupRefType refType,
                                                     const std::u16string& refValue, uint8_t pathType,
                                                     const std::u16string& files, int32_t compareType = 0);

// A check set of the checks given (the set owns them).
std::unique_ptr<cSetupInstallChecks> MakeSet(int32_t idx, const std::u16string& name,
                                             std::vector<std::unique_ptr<cSetupInstallCheck>> checks);

// The list written by the check list writer (a version 2 file) and read
// back, as the menu reads "CHKLIST.TXT".
std::unique_ptr<cSetupInstallCheckList> WrittenAndRead(const cSetupInstallCheckList& list);

// The outcome of one evaluation of a set: success, the failure text and the
// values the last successful comparison recorded (as the suggestion list
// shows them).
struct Outcome {
  bool success = false;
  std::u16string text;
  std::u16string setupValue;
  std::u16string installedValue;
};
// Evaluates the set with a run state for the program folder cdDir.
Outcome Evaluate(cSetupInstallCheckList& list, int32_t setIdx, TSetupCheckType type, const cMenuItem* item,
                 const String& cdDir = u"C:\\MENU");

}  // namespace menutest

// The menu updater Tolvane: started by the menu from its folder "TMPUpdate"
// with "runas zipFile=<package> destDir=<menu folder> embedded=<the menu's
// parameters>". It waits for the menu to end, unpacks the package over the
// menu's folder, deletes it and starts the menu again (updater/
// cSetupExtractor.h). It ends with exit code 0 in every case; failures are
// reported in message boxes only.
#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScriboModule.h"
#include "updater/cSetupExtractor.h"
#include "updater/program/TolvaneBoxes.h"

QEL_SCRIBO_MODULE();

int main(int argc, char** argv) {
  SetProcessArguments(argc, argv);
  SetUpTolvaneBoxes();
  cSetupExtractor::extractZipFile();
  cQELCommandLineV2& cmd = cQELCommandLineV2::getInstance();
  cSetupExtractor::restartMenu(cmd.AsString(u"destDir", u""), cmd.AsString(u"embedded", u""));
  ReleaseTolvaneBoxes();
  return 0;
}

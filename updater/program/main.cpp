// The menu updater Tolvane: started by the menu from its folder "TMPUpdate"
// with "runas zipFile=<package> destDir=<menu folder> embedded=<the menu's
// parameters>". It waits for the menu to end, unpacks the package over the
// menu's folder, deletes it and starts the menu again (updater/
// cSetupExtractor.h). It ends with exit code 0 in every case; failures are
// reported in message boxes only. "-h" or "--help" prints its command line.
#include "core/cmdline/ProgramHelp.h"
#include "core/cmdline/cQELCommandLineV2.h"
#include "core/logging/cScriboModule.h"
#include "updater/cSetupExtractor.h"
#include "updater/program/TolvaneBoxes.h"

QEL_SCRIBO_MODULE();

namespace {

constexpr const char* kHelp =
    "Usage: Tolvane [runas] zipFile=<package> destDir=<menu folder> [embedded=<parameters>]\n"
    "The menu's updater, started by the menu: waits up to 2 s for the menu to end,\n"
    "unpacks the package over the menu's folder, deletes the package and starts the\n"
    "menu again with doUpdate=0 and the menu's own parameters.\n"
    "\n"
    "  runas                 ignored\n"
    "  zipFile=<package>     the update package (a ZIP archive)\n"
    "  destDir=<menu folder> the folder of the program menu\n"
    "  embedded=<parameters> the menu's parameters, passed back to it (encoded)\n"
    "  -h, --help            this text\n"
    "\n"
    "Failures are shown in message boxes (on standard error without a display).\n"
    "Exit code: always 0.\n";

}  // namespace

int main(int argc, char** argv) {
  if (PrintHelpWhenAsked(argc, argv, kHelp)) return 0;
  SetProcessArguments(argc, argv);
  SetUpTolvaneBoxes();
  cSetupExtractor::extractZipFile();
  cQELCommandLineV2& cmd = cQELCommandLineV2::getInstance();
  cSetupExtractor::restartMenu(cmd.AsString(u"destDir", u""), cmd.AsString(u"embedded", u""));
  ReleaseTolvaneBoxes();
  return 0;
}

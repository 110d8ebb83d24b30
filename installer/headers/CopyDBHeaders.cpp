#include "installer/headers/CopyDBHeaders.h"

#include "core/system/FileHelpers.h"
#include "core/system/cFileVersion.h"
#include "dataset/names/cNameServer.h"
#include "installer/actions/SetupActionTypes.h"
#include "installer/actions/cSetupActions.h"
#include "installer/ini/ClsInnoSetupIniFile.h"

namespace tarnwick {

void QueueDBHeaderCopies() {
  cSetupActions& queue = cSetupActions::getInstance();
  const cNameServer& names = *cNameServer::IniNameServer();
  const String tmpDbHdr = names.MakeBLDatName(u"TMPDBHDR");
  const String tmpTaja = names.MakeBLDatName(u"TMPTAJA@");
  const String noOverwrite = names.MakeBLDatName(u"TMPTAJA@\\NOOVERWR");
  const String overwrite = names.MakeBLDatName(u"TMPTAJA@\\OVERWRIT");

  queue.copyFilesInDir(tmpDbHdr, sfcaIfNewer, vcVersionOrDate, names.MakeBLDatName(u"NEWDBHDR"), true, false);

  if (DirectoryExistsReconnect(noOverwrite) || DirectoryExistsReconnect(overwrite)) {
    AddSetupTarifJahrToIni();
    const std::vector<String> years = TarifJahrList(true, false);
    WriteAutoRegForTarifJahre(years);
    for (const String& year : years) {
      const String offerFolder = names.MakeOffName(year);
      queue.copyFilesInDir(noOverwrite, sfcaNever, vcVersionOrDate, offerFolder, true, false);
      queue.copyFilesInDir(overwrite, sfcaAlways, vcVersionOrDate, offerFolder, true, false);
    }
  }

  // The clean-up never follows a link out of the data folder: a temporary
  // folder that is a link (or lies behind one) loses nothing behind it, and
  // the link itself is removed.
  const String dataFolder = names.MakeBLDatName(u"");
  for (const String& folder : {tmpDbHdr, noOverwrite, overwrite, tmpTaja})
    queue.eraseFilesInDir(folder, true, true, dataFolder);
}

bool IsSameOrOlderVersion(const String& file1, const String& file2) {
  if (!FileExistsReconnect(file2)) return false;
  return cFileVersion::compare(file1, file2) <= 0;
}

String VersionString(const String& file) { return GetFileVersionStr(file, 4); }

}  // namespace tarnwick

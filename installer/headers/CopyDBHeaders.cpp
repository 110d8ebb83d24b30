#include "installer/headers/CopyDBHeaders.h"

#include "core/system/FileHelpers.h"
#include "core/system/cFileVersion.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "installer/actions/SetupActionTypes.h"
#include "installer/actions/cSetupActions.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "platform/path.h"

namespace tarnwick {

namespace {

// The folder below which the copies into `dest` follow no link: the data
// folder when `dest` lies below it (users may write there: a link planted
// at NEWDBHDR or an offer folder must not lead the setup's copies out of
// it), else `dest` itself, as configured.
String CopyBase(const String& dest, const String& dataFolder) {
  std::string nativeDest, nativeData;
  if (!platform::ResolvePath(UnicodeToUtf8(dest), &nativeDest) ||
      !platform::ResolvePath(UnicodeToUtf8(dataFolder), &nativeData))
    return String();
  while (nativeData.size() > 1 && nativeData.back() == '/') nativeData.pop_back();
  const std::string prefix = nativeData == "/" ? nativeData : nativeData + "/";
  return nativeDest.size() > prefix.size() && nativeDest.compare(0, prefix.size(), prefix) == 0 ? dataFolder
                                                                                               : String();
}

}  // namespace

void QueueDBHeaderCopies() {
  cSetupActions& queue = cSetupActions::getInstance();
  const cNameServer& names = *cNameServer::IniNameServer();
  const String tmpDbHdr = names.MakeBLDatName(u"TMPDBHDR");
  const String tmpTaja = names.MakeBLDatName(u"TMPTAJA@");
  const String noOverwrite = names.MakeBLDatName(u"TMPTAJA@\\NOOVERWR");
  const String overwrite = names.MakeBLDatName(u"TMPTAJA@\\OVERWRIT");

  const String dataFolder = names.MakeBLDatName(u"");
  const String newDbHdr = names.MakeBLDatName(u"NEWDBHDR");
  queue.copyFilesInDir(tmpDbHdr, sfcaIfNewer, vcVersionOrDate, newDbHdr, true, false, CopyBase(newDbHdr, dataFolder));

  if (DirectoryExistsReconnect(noOverwrite) || DirectoryExistsReconnect(overwrite)) {
    AddSetupTarifJahrToIni();
    const std::vector<String> years = TarifJahrList(true, false);
    WriteAutoRegForTarifJahre(years);
    for (const String& year : years) {
      const String offerFolder = names.MakeOffName(year);
      const String below = CopyBase(offerFolder, dataFolder);
      queue.copyFilesInDir(noOverwrite, sfcaNever, vcVersionOrDate, offerFolder, true, false, below);
      queue.copyFilesInDir(overwrite, sfcaAlways, vcVersionOrDate, offerFolder, true, false, below);
    }
  }

  // The clean-up never follows a link out of the data folder: a temporary
  // folder that is a link (or lies behind one) loses nothing behind it, and
  // the link itself is removed.
  for (const String& folder : {tmpDbHdr, noOverwrite, overwrite, tmpTaja})
    queue.eraseFilesInDir(folder, true, true, dataFolder);
}

bool IsSameOrOlderVersion(const String& file1, const String& file2) {
  if (!FileExistsReconnect(file2)) return false;
  return cFileVersion::compare(file1, file2) <= 0;
}

String VersionString(const String& file) { return GetFileVersionStr(file, 4); }

}  // namespace tarnwick

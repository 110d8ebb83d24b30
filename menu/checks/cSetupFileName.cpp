/*
 * Turns a check's stored path type and ";"-separated names into full file names through the run's
 * folder lookup, and stores both as one block.
 */
#include "menu/checks/cSetupFileName.h"

#include "core/strings/Paths.h"
#include "core/strings/Tokens.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"

void cSetupFileName::fillFileNames(const cSetupInstallCheckData& data, TStringList& list) const {
  list.Clear();
  // The folder is looked up once for all names.
  const String folder = data.FRunTime.getPath(FPathTyp, data.FMenuItem);
  int32_t pos = 1;
  // GetToken moves pos past each ";", so a last name without a trailing ";" is still taken; "a;;b"
  // gives a and b.
  while (pos <= static_cast<int32_t>(FFileName.size())) {
    const String name = GetToken(FFileName, pos, u';');
    if (!name.empty()) list.Add(ConcatPath(folder, name));
  }
}

String cSetupFileName::makeFileName(const cSetupInstallCheckData& data, StringView name) const {
  return ConcatPath(data.FRunTime.getPath(FPathTyp, data.FMenuItem), name);
}

void cSetupFileName::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  FPathTyp = stream.readByte();
  FFileName = stream.readStr();
  stream.Close();
}

void cSetupFileName::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeByte(FPathTyp);
  stream.writeStr(FFileName);
  stream.Close();
}

/*
 * Shared behaviour of all check kinds: the run-state gate in front of a kind's check, the block
 * layout around its own data, and copying of the base fields for clone.
 */
#include "menu/checks/cSetupInstallCheck.h"

#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"

cSetupInstallCheck::cSetupInstallCheck(String kindName, int32_t blockId, int32_t blockVersion)
    : cNamedListEle(std::move(kindName)), FBlockId(blockId), FBlockVersion(blockVersion) {}

void cSetupInstallCheck::doCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) {
  if (data.shouldDoCheck(FCheckType)) check(checkList, data);
}

void cSetupInstallCheck::writeOwnData(cStreamIO&) const {}

void cSetupInstallCheck::readOwnData(cStreamIO&) {}

void cSetupInstallCheck::loadFromStream(cStreamIO& stream) {
  stream.openForRead(FBlockId);
  stream.readStr();  // the kind name again; the name in front of the block chose the kind
  FCheckType = stream.readByte();
  // saveToStream calls writeOwnData at the same point, so each kind's read and write must follow
  // one order.
  readOwnData(stream);
  stream.Close();
}

void cSetupInstallCheck::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(FBlockId, FBlockVersion);
  stream.writeStr(FName);
  stream.writeByte(FCheckType);
  writeOwnData(stream);
  stream.Close();
}

void cSetupInstallCheck::assignBase(const cSetupInstallCheck& source) {
  // Block id and version are not copied; each kind's constructor sets them.
  FName = source.FName;
  FCheckType = source.FCheckType;
}

#include "menu/checks/cFileListFile.h"

#include "menu/checks/cStreamIO.h"

cFileListFile::cFileListFile(String name) : cNamedListEle(std::move(name)) {}

void cFileListFile::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  FName = stream.readStr();
  FHeader = stream.readStr();
  FPrefix = stream.readStr();
  FFixVal = stream.readStr();
  FSetupFile = stream.readStr();
  FFileSize = stream.readInt64();
  FZero = stream.readInt();
  FFileDate = stream.readDouble();
  FFileVersion.SetAsString(stream.readStr());
  stream.Close();
}

void cFileListFile::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeStr(FName);
  stream.writeStr(FHeader);
  stream.writeStr(FPrefix);
  stream.writeStr(FFixVal);
  stream.writeStr(FSetupFile);
  stream.writeInt64(FFileSize);
  stream.writeInt(FZero);
  stream.writeDouble(FFileDate);
  stream.writeStr(FFileVersion.GetAsString());
  stream.Close();
}

#include "patcher/actions/cQELPACreateTmpFile.h"

#include "core/strings/Conversions.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"

cQELPACreateTmpFile::cQELPACreateTmpFile(cPatchTokenReader& reader)
    : cQELPatchAction(reader),
      FActionBefore(static_cast<TTmpFileActionBefore>(reader.number())),
      FActionAfter(static_cast<TTmpFileActionAfter>(reader.number())),
      FRecLen(reader.number()),
      FFileNummer(reader.number()),
      FFileType(static_cast<TTmpFileTypen>(reader.number())),
      FVersion(reader.number()),
      FKeyCount(reader.number()) {
  if (FKeyCount < 0 || FKeyCount > kMaxTempFileKeys)
    throw EQELPatch(u"Schlüsselanzahl außerhalb 0 bis " + IntToString(kMaxTempFileKeys) + u": " + reader.value());
  for (int32_t i = 0; i < FKeyCount; ++i) {
    cQELPATmpFileKey& key = FKeys[static_cast<size_t>(i)];
    key.pos = reader.number();
    key.len = reader.number();
    key.keyArt = reader.number();
  }
  FTempCreateName = reader.text();
}

cQELPACreateTmpFile::~cQELPACreateTmpFile() = default;

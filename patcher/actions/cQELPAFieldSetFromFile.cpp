#include "patcher/actions/cQELPAFieldSetFromFile.h"

#include "core/strings/Tokens.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/script/cPatchTokenReader.h"

cQELPAFieldSetFromFile::cQELPAFieldSetFromFile(cPatchTokenReader& reader) : cQELPatchAction(reader) {
  const String fileToken = reader.quotable();
  int32_t pos = 1;
  FFileName = GetTokenExt(fileToken, pos, u'@', true, u';');
  FSkipIfFileDoesntExist = GetTokenExt(fileToken, pos, u'@', true, u';') == u"1";
  FFieldInpData = std::make_unique<cQELPAFieldSetDataList>(reader);
  FFieldOutData = std::make_unique<cQELPAFieldSetDataList>(reader);
}

cQELPAFieldSetFromFile::~cQELPAFieldSetFromFile() = default;

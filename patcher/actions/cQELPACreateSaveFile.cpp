#include "patcher/actions/cQELPACreateSaveFile.h"

#include "patcher/script/cPatchTokenReader.h"

cQELPACreateSaveFile::cQELPACreateSaveFile(cPatchTokenReader& reader)
    : cQELPatchAction(reader),
      FSaveFiles(static_cast<TSaveFileSaveTypes>(reader.number())),
      FSaveDest(static_cast<TQELPatchPathes>(reader.number())) {}

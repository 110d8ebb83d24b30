/*
 * Reads four tokens through member initialisers, which run in declaration order, so reordering the
 * fields would reorder the reads.
 */
#include "patcher/script/cQELPatchFile.h"

#include "patcher/script/cPatchTokenReader.h"

cQELPatchFile::cQELPatchFile(cPatchTokenReader& reader)
    : FFileName(reader.text()),
      FPathType(static_cast<TQELPatchPathes>(reader.number())),
      FFileType(static_cast<TQELFileTypes>(reader.number())),
      FRecLen(reader.number()) {}

#include "patcher/actions/cQELPASetMainKey.h"

cQELPASetMainKey::cQELPASetMainKey(cPatchTokenReader& reader)
    : cQELPatchAction(reader), FMainKeyFilter(std::make_unique<cQELPatchFilter>(reader)) {}

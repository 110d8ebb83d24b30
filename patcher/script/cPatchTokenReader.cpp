/*
 * Thin wrappers that read the next comma-separated token of FValue at FPos and move FPos past it.
 */
#include "patcher/script/cPatchTokenReader.h"

#include "core/strings/Tokens.h"

String cPatchTokenReader::text() { return GetToken(FValue, FPos, u','); }

int32_t cPatchTokenReader::number() { return GetTokenInt(FValue, FPos, u',', 0); }

String cPatchTokenReader::quotable() { return GetTokenExt(FValue, FPos, u',', true, u';'); }

// The class-less text helpers of the system, in one include: search and
// replace, trims and padding, backslash paths, tokenizers, number texts and
// conversions, texts of variant values, the literal text form, byte helpers
// with the Windows-1252 to code page 850 table, and the tab compaction of
// stored text.
#pragma once

#include "core/strings/Bytes.h"
#include "core/strings/Conversions.h"
#include "core/strings/Literal.h"
#include "core/strings/Paths.h"
#include "core/strings/TabText.h"
#include "core/strings/TextEdit.h"
#include "core/strings/Tokens.h"
#include "core/strings/VarRec.h"

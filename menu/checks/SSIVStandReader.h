// The installed version of a database: the integer field "SSIVStand" of the
// first record of a table of the dataset layer, opened with the header that
// the process-wide header table gives for "SD.DAT".
//
// The reading is a replaceable function, so that the version/date check does
// not depend on how the table is opened (and tests can give versions of
// their own).
#pragma once

#include <cstdint>
#include <functional>

#include "core/text/text.h"

inline constexpr const char16_t* kSSIVStandTable = u"SD.DAT";
inline constexpr const char16_t* kSSIVStandField = u"SSIVStand";

// Reads "SSIVStand" of the first record of the table file into value.
// Answers false when the table holds no record. Raises when the table cannot
// be opened or the field cannot be read.
using TSSIVStandReader = std::function<bool(const String& fileName, int32_t& value)>;

// The installed version n.0.0.0 of the table file: false when the table
// holds no record; raises the reader's errors, and ERangeError when the value
// lies outside 0..65535.
bool ReadSSIVStandVersion(const String& fileName, uint16_t& version);

// Replaces the reader (an empty function puts the dataset layer's back) and
// answers the previous one.
TSSIVStandReader SetSSIVStandReader(TSSIVStandReader reader);

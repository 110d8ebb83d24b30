// Failure reports of patch items and the patch logger.
//
// A failure inside an item (bad field positions, a work file that cannot be
// opened, a failed rename) is reported, and the run goes on with the
// script; the family's support reads the reports from "patchfai.txt".
//
// "patchfai.txt" lies in the program folder (MakeExeName of the current
// name server). It is Windows-1252 text with CR LF; every report appends one
// line:
//
//   <P> <X> <C> <dd.mm.yyyy hh:nn:ss>
//
// P the patch name (the item's "TestVal"), X the report text, C the
// decimal Windows error number, then the local time. Example:
//
//   P1 Feldpositionen stimmen nicht: 10, 20, 5 0 11.12.2026 09:05:00
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/text/text.h"

class cScriboLogger;

// The logger of category "qel.patchtool.patch" of the module's logging root,
// created on first use; nullptr once the module's root is gone (at its very
// end).
cScriboLogger* PatchLogger();

// Reports a failure: the line "P X C" goes to WritePatchFailureLog, then a
// box without caption (icon "question", OK) shows "Patch failed!", a request
// to inform the support in German, French and Italian, the support's
// telephone number, an empty line and "P X C". The thread's last Windows
// error is the same afterwards as before.
void ShowPatchFailure(const String& patchName, const String& text, uint32_t code);

// Appends the line, a blank, the local time as "dd.mm.yyyy hh:nn:ss" and
// CR LF to "patchfai.txt" (created when missing). When that fails, a box
// without caption shows "Fatal: Write to patchfai.txt failed"; nothing
// raises.
void WritePatchFailureLog(const String& line);

// The report of field positions that do not fit a record: ShowPatchFailure
// with "Feldpositionen stimmen nicht: " and the numbers separated by ", ",
// the current Windows error, and a warning "Feldpositionen stimmen nicht"
// with the numbers as parameters in the patch logger.
void ReportFieldPositions(const String& patchName, std::initializer_list<int64_t> numbers);

// The box text of a report (for the box and its tests).
String PatchFailureBoxText(const String& line);

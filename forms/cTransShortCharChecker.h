// The accelerator check of a window: finds captions that share an
// accelerator (the character after the first "&"), proposes free letters
// and lists alternatives.
//
// Report (after CheckDubletten, in Labels()):
//   "A" <-> "B" Vorschlag: x       one line per pair sharing an accelerator
//   (empty line)
//   Alternativen
//   "C" Standard: XY Test: Z       one line per caption not in a pair
//   (empty line)
//   Verwendete Zeichen: ...        the accelerators, sorted by code
//   Verwendet nach Vorschlag: ...  the same with the proposed letters
// Characters are upper-cased one to one (core/text/case_map.h: "ß" stays
// "ß").
#pragma once

#include <optional>
#include <vector>

#include "core/text/text.h"

class QWidget;

class cTransShortCharChecker {
 public:
  // The accelerator of a caption, upper-cased: the character after the first
  // "&"; none when there is no "&" or it is the last character.
  static std::optional<char16_t> ShortCharOf(const String& Caption);

  // Takes the caption into the check when it has an accelerator; answers
  // whether it did.
  bool useLabelWithShortChar(const String& Caption);
  // Collects the captions of a showing window: each child in order; a label
  // gives its text; any other control that is showing gives its window text
  // (up to 255 characters) and is walked in turn.
  void checkForShortChars(QWidget* Window);
  // Finds the duplicates and replaces Labels() by the report.
  void CheckDubletten();
  // "Keine doppelten ShortChars!" when Labels() is empty, else its lines,
  // each ended by CR LF.
  String getDublettenResultInfo() const;
  // Takes the caption out of the check.
  void eraseLabel(const String& Caption);

  const std::vector<String>& Labels() const { return FLabels; }
  const std::vector<String>& AllLabels() const { return FAllLabels; }
  const std::vector<String>& Dublicates() const { return FDublicates; }
  const std::vector<String>& Alternatives() const { return FAlternatives; }

 private:
  void CollectChildren(QWidget* Parent);

  std::vector<String> FLabels;
  std::vector<String> FAllLabels;
  std::vector<String> FDublicates;
  std::vector<String> FAlternatives;
};

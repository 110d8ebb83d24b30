/*
 * Replaces references of the form start char, sign char, name, end char in a text with variable
 * values taken from a cDataInterface, and keeps or drops the text of conditional sections. Fixer
 * walks the text once: ReadPart copies plain text and returns each reference, and Process recurses
 * for each section. AppendVariable runs a new Fixer over a value that holds "${", always with "$",
 * "{" and "}" whatever the outer marks are. All nested Fixers share one chain vector of the
 * variable indices now being expanded. cValueListDataInterface lets a cQELStrValueList serve as
 * the source.
 */
#include "core/values/cVariableFixup.h"

#include <vector>

#include "core/strings/TextEdit.h"
#include "core/values/cQELStrValueList.h"

// Fixer reads any negative index as an unknown name.
int32_t cValueListDataInterface::indexOf(const String& varName) { return FValueList->IndexOf(varName); }

// Fixer calls this only after indexOf gave an index of 0 or more.
String cValueListDataInterface::valueOfIdx(int32_t idx) { return FValueList->GetItem(idx)->GetValue(); }

namespace {

enum class PartKind { End, Variable, SectionStart, SectionEnd };

// One run of fix-up over a text. `chain` holds the variables whose values
// are being fixed up on the way here (to stop cycles).
class Fixer {
 public:
  // The text and the chain are held by reference, so both must outlive Run.
  Fixer(const String& text, cDataInterface& data, char16_t startChar, char16_t startSign, char16_t endSign,
        std::vector<int32_t>& chain)
      : FText(text), FData(data), FStart(startChar), FSign(startSign), FEnd(endSign), FChain(chain) {}

  String Run() {
    Process(true, false);
    return FOut;
  }

 private:
  // Reads plain text (appended when enabled) up to the next variable,
  // section mark or the end.
  PartKind ReadPart(bool enabled, String& name) {
    for (;;) {
      // Trace for "a${x}b": at is 1, "a" is appended, FPos becomes 2 and FText[2] is '{', end is
      // 4, name is "x", FPos becomes 5 and the part is a Variable.
      const size_t at = FText.find(FStart, FPos);
      if (at == String::npos) {
        if (enabled) FOut.append(FText, FPos, String::npos);
        FPos = FText.size();
        return PartKind::End;
      }
      if (enabled) FOut.append(FText, FPos, at - FPos);
      FPos = at + 1;
      // A start char that has no sign after it is literal, and the scan goes on past it.
      if (FPos >= FText.size() || FText[FPos] != FSign) {
        FOut += FStart;  // also while output is disabled
        continue;
      }
      ++FPos;
      const size_t end = FText.find(FEnd, FPos);
      // A reference with no end char takes the rest of the text as its name.
      if (end == String::npos) {
        name = FText.substr(FPos);
        FPos = FText.size();
      } else {
        name = FText.substr(FPos, end - FPos);
        FPos = end + 1;
      }
      // "${}" ends a section. "${!n}" starts one and returns n without the '!'.
      if (name.empty()) return PartKind::SectionEnd;
      if (name[0] == u'!') {
        name.erase(0, 1);
        return PartKind::SectionStart;
      }
      return PartKind::Variable;
    }
  }

  // Processes parts until the end of the text, or (inSection) the end of the section.
  void Process(bool enabled, bool inSection) {
    String name;
    for (;;) {
      switch (ReadPart(enabled, name)) {
        case PartKind::End:
          return;
        case PartKind::SectionEnd:
          // Only a nested Process returns here. At the top level the marker is written and the
          // scan goes on.
          if (inSection) return;
          FOut += u"<Varname expected>";
          break;
        case PartKind::SectionStart: {
          // The section is read even when it is off, so the position moves past it. A section
          // inside a disabled one stays disabled, and a section with no end runs to the end of the
          // text.
          bool inner = false;
          if (enabled) {
            const int32_t idx = FData.indexOf(name);
            inner = idx >= 0 && !TrimBlanksRight(FData.valueOfIdx(idx)).empty();
          }
          Process(inner, true);
          break;
        }
        case PartKind::Variable:
          if (enabled) AppendVariable(name);
          break;
      }
    }
  }

  void AppendVariable(const String& name) {
    const int32_t idx = FData.indexOf(name);
    bool recurs = false;
    // The name recurs when its index is already in the chain of values being expanded.
    for (int32_t c : FChain) recurs = recurs || c == idx;
    if (idx < 0 || recurs) {
      FOut += FStart;
      FOut += FSign;
      FOut += name;
      FOut += FEnd;
      return;
    }
    const String value = FData.valueOfIdx(idx);
    if (value.find(u"${") == String::npos) {
      FOut += value;
      return;
    }
    // The index is pushed before the inner run and popped after it, so the chain holds only the
    // current path. The same variable used twice side by side is expanded both times.
    FChain.push_back(idx);
    Fixer inner(value, FData, u'$', u'{', u'}', FChain);
    FOut += inner.Run();
    FChain.pop_back();
  }

  const String& FText;
  cDataInterface& FData;
  char16_t FStart, FSign, FEnd;
  std::vector<int32_t>& FChain;
  size_t FPos = 0;
  String FOut;
};

}  // namespace

String cVariableFixup::fixup(const String& varString, cDataInterface& data, char16_t startChar, char16_t startSign,
                             char16_t endSign) {
  // A text without the start and sign pair is returned as it is, with no scan.
  const String mark{startChar, startSign};
  if (varString.find(mark) == String::npos) return varString;
  std::vector<int32_t> chain;
  return Fixer(varString, data, startChar, startSign, endSign, chain).Run();
}

// The adapter lives only for this call and does not own the list.
String cVariableFixup::fixup(const String& varString, cQELStrValueList& valueList, char16_t startChar,
                             char16_t startSign, char16_t endSign) {
  cValueListDataInterface data(&valueList);
  return fixup(varString, data, startChar, startSign, endSign);
}

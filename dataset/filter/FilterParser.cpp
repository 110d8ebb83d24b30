/*
 * Turns a filter text into a tree of TQELFilter nodes in a single pass. The tokenizer hands out
 * tokens, and CreateQELFilter keeps a pointer to the slot where the next node goes, plus a stack
 * of the slots where open brackets began. A term fills the current slot, AND moves on to that
 * node's FLeft, OR to the end of its FRight chain, and ")" returns to the bracket's slot. All
 * nodes hang from the root's unique_ptr, so a throw frees the partial tree.
 */
#include "dataset/filter/FilterParser.h"

#include "core/base/Exception.h"
#include "core/text/case_map.h"

namespace {

class Tokenizer {
 public:
  explicit Tokenizer(StringView text) : FText(text) {}

  // The next token; false at the end of the text.
  bool Next(String& token) {
    // An empty quoted text ('') yields an empty token with true, which CreateQELFilter skips.
    token.clear();
    while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
    if (FPos >= FText.size()) return false;
    const char16_t c = FText[FPos];
    if (c == u'\'' || c == u'"') {
      ReadQuoted(token, c);
    } else if (c == u'(' || c == u')' || c == u'=') {
      token = c;
      ++FPos;
    } else if (c == u'<' || c == u'>') {
      token = c;
      ++FPos;
      // Only '=' or '>' joins, so "<>" and ">>" become single tokens; ">>" later fails in
      // Operator.
      if (FPos < FText.size() && (FText[FPos] == u'=' || FText[FPos] == u'>')) token += FText[FPos++];
    } else {
      ReadPlain(token);
    }
    return true;
  }

 private:
  void ReadQuoted(String& token, char16_t quote) {
    // Skips the opening quote; a quote that is never closed ends at the end of the text without an
    // error.
    ++FPos;
    while (FPos < FText.size()) {
      const char16_t c = FText[FPos++];
      if (c != quote) {
        token += c;
      } else if (FPos < FText.size() && FText[FPos] == quote) {
        token += quote;
        ++FPos;
      } else {
        return;
      }
    }
  }

  void ReadPlain(String& token) {
    while (FPos < FText.size()) {
      const char16_t c = FText[FPos];
      if (c == u' ' || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'=') return;
      if (c == u'\'' || c == u'"') throw QEL_Exception(u"Ungültiges Zeichen gefunden [" + String(1, c) + u"]");
      ++FPos;
      // The '#' itself is consumed and replaced by the character of the digits that follow.
      if (c == u'#') {
        token += ReadCharCode();
      } else {
        token += c;
      }
    }
  }

  char16_t ReadCharCode() {
    int code = 0, digits = 0;
    // At most three digits are read, so "#0659" gives the character of code 65 and then a plain
    // '9'.
    while (digits < 3 && FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
      code = code * 10 + (FText[FPos++] - u'0');
      ++digits;
    }
    if (digits == 0) throw QEL_Exception(u"AsciiCode für # ist leer");
    // Codes of up to 999 fit in char16_t unchanged.
    return static_cast<char16_t>(code);
  }

  StringView FText;
  size_t FPos = 0;
};

using Slot = std::unique_ptr<TQELUrFilter>;

// An empty token, left when the text ends after a field name, also reaches the throw.
TQELFiltComp Operator(const String& token) {
  if (token == u"=") return tcEqual;
  if (token == u"<>") return tcNotEqual;
  if (token == u"<=") return tcSmallEqual;
  if (token == u"<") return tcSmaller;
  if (token == u">") return tcGreater;
  if (token == u">=") return tcGreatEqual;
  throw QEL_Exception(u"Unbekannte Vergleichsart [" + token + u"]");
}

// For AND and OR on a node that already has an FLeft: a grouping node takes
// the node's FLeft as its FRight and becomes the node's FLeft.
TQELUrFilter* InsertGrouping(TQELUrFilter* node) {
  auto group = std::make_unique<TQELFilter>();
  group->RightSlot() = std::move(node->LeftSlot());
  node->LeftSlot() = std::move(group);
  return node->Left();
}

}  // namespace

std::unique_ptr<TQELUrFilter> CreateQELFilter(StringView Text, TFilterOptions Options,
                                              const TQELFilterCreator& Creator) {
  Slot root;
  Slot* current = &root;
  Slot* brackets[kMaxFilterBracketDepth] = {};
  int depth = 0;
  Tokenizer tokens(Text);
  String token;
  while (tokens.Next(token)) {
    if (token.empty()) continue;
    const String word = UpperCase(token);
    if (word == u"(") {
      // A "(" or a term may only fill an empty slot; a filled slot means an AND or OR is missing.
      if (*current) throw QEL_Exception(u"(,AND,OR erwartet ! [" + token + u"]");
      if (depth == kMaxFilterBracketDepth) throw QEL_Exception(u"Zu viele geschachtelte Klammern (max. 11)");
      *current = std::make_unique<TQELFilter>();
      // Remembers the slot of the bracket's grouping node so that ")" can return to it; the
      // bracket's contents start in that node's FLeft.
      brackets[depth++] = current;
      current = &(*current)->LeftSlot();
    } else if (word == u")") {
      // The depth falls below 0 only for a ")" that has no open bracket.
      if (--depth < 0) throw QEL_Exception(u"Zuviele schliessende Klammern");
      current = brackets[depth];
    } else if (word == u"AND") {
      if (!*current) throw QEL_Exception(u"AND gefunden und Wert oder Name erwartet");
      TQELUrFilter* node = current->get();
      // A node that already has an FLeft, as a bracket's grouping node does after ")", gets a new
      // grouping node in between. For "(A) AND B" this gives G.FLeft = H, with H.FRight = A and
      // H.FLeft = B.
      if (node->Left() != nullptr) node = InsertGrouping(node);
      current = &node->LeftSlot();
    } else if (word == u"OR") {
      if (!*current) throw QEL_Exception(u"OR gefunden und Wert oder Name erwartet");
      TQELUrFilter* node = current->get();
      // OR goes to the free FRight at the end of the chain, so "A OR B OR C" makes A.FRight = B
      // and B.FRight = C.
      if (node->Left() != nullptr) current = &InsertGrouping(node)->RightSlot();
      while (*current) current = &(*current)->RightSlot();
    } else {
      if (*current) throw QEL_Exception(u"(,AND,OR erwartet ! [" + token + u"]");
      String op, value;
      // The result of Next is not checked: at the end of the text op or value stays empty. An
      // empty op fails in Operator, while an empty value is accepted.
      tokens.Next(op);
      const TQELFiltComp comp = Operator(op);
      tokens.Next(value);
      *current = std::make_unique<TQELFilter>(Creator, Options, token, value, comp);
    }
  }
  // Every "(" must have been closed by the end of the text.
  if (depth > 0) throw QEL_Exception(u"Zuwenig schliessende Klammern");
  return root;
}

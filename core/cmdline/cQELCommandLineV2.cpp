/*
 * Turns the process's arguments into one command-line text and parses such texts into a
 * cQELCmdLineParaList. Arguments come from SetProcessArguments when it was called, else from the
 * platform on each request. BuildCommandLine encodes them so that NextToken and loadFromPChar read
 * back the same words and pairs. Parsing keeps one pending word until the next token shows whether
 * it names a pair.
 */
#include "core/cmdline/cQELCommandLineV2.h"

#include <optional>

#include "core/text/codec.h"
#include "platform/process.h"

namespace {

// An unset optional means no arguments were handed over, which differs from an empty vector handed
// over.
std::optional<std::vector<String>>& HandedArguments() {
  static std::optional<std::vector<String>> arguments;
  return arguments;
}

enum class TokenKind { End, Assign, Word };

struct Token {
  TokenKind kind = TokenKind::End;
  String word;
};

// Reads one token of a command-line text from pos.
Token NextToken(StringView s, size_t& pos) {
  Token t;
  while (pos < s.size() && s[pos] == u' ') ++pos;
  if (pos >= s.size()) return t;
  const char16_t c = s[pos];
  if (c == u'=') {
    ++pos;
    t.kind = TokenKind::Assign;
    return t;
  }
  t.kind = TokenKind::Word;
  if (c == u'"' || c == u'\'') {
    ++pos;
    while (pos < s.size()) {
      // Only the opening quote character closes the word; the other kind is ordinary inside.
      if (s[pos] == c) {
        if (pos + 1 < s.size() && s[pos + 1] == c) {
          t.word += c;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      t.word += s[pos++];
    }
    return t;
  }
  while (pos < s.size() && s[pos] != u' ' && s[pos] != u'=') t.word += s[pos++];
  return t;
}

}  // namespace

cQELCommandLineV2& cQELCommandLineV2::getInstance() {
  // Built once on the first call, so SetProcessArguments must run before it to be seen.
  static cQELCommandLineV2 instance(false);
  return instance;
}

cQELCommandLineV2::cQELCommandLineV2(bool upperCaseNames) : cQELCommandLineV2(upperCaseNames, true) {}

cQELCommandLineV2::cQELCommandLineV2(bool upperCaseNames, bool parseProcessCommandLine)
    : FParams(std::make_unique<cQELCmdLineParaList>(upperCaseNames)) {
  if (parseProcessCommandLine) loadFromPChar(GetCommandLineW());
}

void cQELCommandLineV2::loadFromPChar(StringView s) {
  const size_t zero = s.find(u'\0');
  if (zero != StringView::npos) s = s.substr(0, zero);
  FParams->Clear();
  size_t pos = 0;
  Token t = NextToken(s, pos);
  if (t.kind == TokenKind::End) return;
  // The pending word ("=" when the mark itself stands there).
  bool pending = true;
  String word = t.kind == TokenKind::Assign ? String(u"=") : t.word;
  for (;;) {
    t = NextToken(s, pos);
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::Assign) {
      const Token value = NextToken(s, pos);
      // A second "=" right after the mark becomes the value: "a = = b" gives the pair a with value
      // "=" and a bare b.
      const String v = value.kind == TokenKind::Word ? value.word
                                                     : (value.kind == TokenKind::Assign ? String(u"=") : String());
      FParams->Add(word, v);
      pending = false;
      if (value.kind == TokenKind::End) break;
      const Token next = NextToken(s, pos);
      if (next.kind == TokenKind::End) break;
      pending = true;
      word = next.kind == TokenKind::Assign ? String(u"=") : next.word;
      continue;
    }
    if (pending) FParams->Add(word);
    pending = true;
    word = t.word;
  }
  if (pending && !word.empty()) FParams->Add(word);
}

String cQELCommandLineV2::AsString(const String& name, const String& defaultValue) {
  return FParams->getTheValue(name, defaultValue);
}

void SetProcessArguments(int argc, const char* const* argv) {
  std::vector<String> arguments;
  // Stops at the first null entry even when argc is larger; each argument is read as UTF-8.
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.push_back(Utf8ToUnicode(argv[i]));
  HandedArguments() = std::move(arguments);
}

std::vector<String> ProcessArguments() {
  if (HandedArguments()) return *HandedArguments();
  std::vector<String> arguments;
  for (const std::string& a : platform::ProgramArguments()) arguments.push_back(Utf8ToUnicode(a));
  return arguments;
}

String BuildCommandLine(const std::vector<String>& arguments) {
  String out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const String& a = arguments[i];
    if (i > 0) out += u' ';
    const size_t eq = a.find(u'=');
    // The program path, an argument without "=" or one starting with "=" is encoded whole, e.g. =x
    // becomes a quoted "=x".
    if (i == 0 || eq == String::npos || eq == 0) {
      out += EncodeCmdLineText(a);  // one word when read back
    } else {
      // Name and value are encoded apart: a=b=c gives a="b=c", read back as pair a with value b=c.
      out += EncodeCmdLineText(StringView(a).substr(0, eq));
      out += u'=';
      out += EncodeCmdLineText(StringView(a).substr(eq + 1));
    }
  }
  return out;
}

String GetCommandLineW() { return BuildCommandLine(ProcessArguments()); }

/*
 * Implements the tokenizers around one quote-aware scanner, GetTokenExt. GetToken and
 * GetQuotedToken forward to it, and the numeric and boolean readers take an unquoted token from
 * GetToken and convert it. GetTokenStr instead finds a whole separator text with find. Every
 * reader writes the next 1-based start back into pos, so successive fields are read by passing the
 * same variable again.
 */
#include "core/strings/Tokens.h"

#include "core/strings/Conversions.h"

String GetTokenExt(StringView text, int32_t& pos, char16_t sep, bool useQuote, char16_t quoteCh) {
  String token;
  if (pos < 1) pos = 1;
  // The scan runs in 64-bit so that p + 1 cannot overflow; the result is clamped to INT32_MAX when
  // pos is written back.
  const int64_t n = static_cast<int64_t>(text.size());
  int64_t p = pos;  // 1-based
  auto at = [&](int64_t i) { return text[static_cast<size_t>(i - 1)]; };

  // p < n means a quote that is the very last character does not start quote mode.
  const bool quoteMode = useQuote && p < n && at(p) == quoteCh;
  bool inside = false;
  if (quoteMode) {
    ++p;
    inside = true;
  }
  while (p <= n) {
    const char16_t c = at(p);
    if (!inside && c == sep) break;
    // Trace for "a""b";c with sep ';': the doubled quote adds one quote, the quote before ';'
    // clears inside and continues, then ';' breaks, giving a"b and pos 8.
    if (quoteMode && c == quoteCh) {
      ++p;
      if (p > n) break;
      const char16_t next = at(p);
      if (next != quoteCh) inside = !inside;
      if (next == sep) continue;
      token += next;
      ++p;
      continue;
    }
    token += c;
    ++p;
  }
  // One past the character that stopped the scan, which is the separator or the end.
  pos = static_cast<int32_t>(p + 1 > INT32_MAX ? INT32_MAX : p + 1);
  return token;
}

String GetToken(StringView text, int32_t& pos, char16_t sep, bool useQuote, char16_t quoteCh) {
  return GetTokenExt(text, pos, sep, useQuote, quoteCh);
}

String GetQuotedToken(StringView text, int32_t& pos, char16_t sep) { return GetTokenExt(text, pos, sep, true, u'"'); }

String GetTokenStr(StringView text, int32_t& pos, StringView sepStr) {
  if (pos < 1) pos = 1;
  const size_t start = static_cast<size_t>(pos) - 1;
  if (start >= text.size()) {
    pos = static_cast<int32_t>(text.size()) + 1;
    return String();
  }
  // An empty sepStr is treated as not found, so the rest of the text is answered.
  const size_t at = sepStr.empty() ? StringView::npos : text.find(sepStr, start);
  if (at == StringView::npos) {
    pos = static_cast<int32_t>(text.size()) + 1;
    return String(text.substr(start));
  }
  pos = static_cast<int32_t>(at + sepStr.size()) + 1;
  return String(text.substr(start, at - start));
}

int32_t GetTokenInt(StringView text, int32_t& pos, char16_t sep, int32_t def) {
  int32_t value = 0;
  return TryStrToInt(GetToken(text, pos, sep), value) ? value : def;
}

int64_t GetTokenInt64(StringView text, int32_t& pos, char16_t sep, int64_t def) {
  int64_t value = 0;
  return TryStrToInt64(GetToken(text, pos, sep), value) ? value : def;
}

double GetTokenFloat(StringView text, int32_t& pos, char16_t sep) {
  double value = 0;
  return TryStrToFloat(GetToken(text, pos, sep), value) ? value : 0.0;
}

bool GetTokenBool(StringView text, int32_t& pos, char16_t sep) {
  return (GetTokenInt(text, pos, sep, 0) & 0xFF) != 0;
}

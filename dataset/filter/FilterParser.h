// Filter texts: the tokenizer and the tree builder of filter expressions
// (the tree and its evaluation are in TQELUrFilter.h).
//
// GRAMMAR
//   filter := [ chain ]
//   chain  := item { ("AND" | "OR") item }      keywords in any letter case
//   item   := "(" chain ")" | FIELD OP VALUE
//   OP     := "=" | "<>" | "<=" | "<" | ">" | ">="
// AND and OR have equal precedence and join to the right (TQELUrFilter.h).
// A trailing AND or OR is accepted, and "()" accepts every record.
//
// TOKENS
//   - blanks before a token are skipped, and a blank ends a token;
//   - a single or double quote at the start of a token begins a quoted text
//     up to the same quote; that quote doubled stands for one; all other
//     characters are taken as they are (NAME = 'O''Neil' compares with O'Neil);
//   - "#" and up to three decimal digits add the character of that code;
//   - "(" and ")" are tokens of their own; "<" and ">" too, joined with a
//     directly following "=" or ">" ("<=", "<>", ">=", ">>"); "=" is a token
//     of its own; each of them ends a token being built;
//   - every other character belongs to the token.
//
// ERRORS (QEL_Exception; the partly built tree is freed)
//   "Ungültiges Zeichen gefunden [<quote>]"   a quote inside an unquoted token
//   "AsciiCode für # ist leer"                 "#" without digits
//   "Unbekannte Vergleichsart [<token>]"       no operator after a field name
//   "(,AND,OR erwartet ! [<token>]"            a term or "(" where AND or OR belongs
//   "AND gefunden und Wert oder Name erwartet" AND with nothing before it
//   "OR gefunden und Wert oder Name erwartet"  OR with nothing before it
//   "Zuviele schliessende Klammern"            a ")" without its "("
//   "Zuwenig schliessende Klammern"            a "(" without its ")"
//   "Zu viele geschachtelte Klammern (max. 11)" brackets nested deeper than 11
#pragma once

#include <memory>

#include "core/text/text.h"
#include "dataset/filter/TQELUrFilter.h"
#include "dataset/framework/FilterOptions.h"

// Deepest bracket nesting of a filter text.
constexpr int kMaxFilterBracketDepth = 11;

// The expression of the text, or nullptr for a text without terms (empty or
// blank). Each comparison's value is prepared by the creator (may be empty).
std::unique_ptr<TQELUrFilter> CreateQELFilter(StringView Text, TFilterOptions Options,
                                              const TQELFilterCreator& Creator);

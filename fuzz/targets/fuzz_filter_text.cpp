// Fuzz target: the filter reader. Any bytes (one character each, the first
// byte choosing the filter options) are read as a filter text. The text
// either gives a tree (none for a text without terms) or raises the system's
// QEL_Exception and nothing else (a refused value frees the tree built so
// far); a tree's answer for a record is the one
// the evaluation rule gives (checked against a plain recursive form of it,
// for trees shallow enough for that), whether the record is the same or not;
// and every tree is freed.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "dataset/filter/FilterParser.h"
#include "fuzz/fuzz_support.h"

namespace {

// A record is a number; a term holds for it by a hash of the record and the
// term, so the trees are tested with terms that hold and terms that fail.
bool TermHolds(uint32_t record, const String& field, const String& value, TQELFiltComp comp) {
  uint32_t h = record * 2654435761u + static_cast<uint32_t>(comp);
  for (char16_t c : field) h = (h ^ c) * 16777619u;
  for (char16_t c : value) h = (h ^ c) * 16777619u;
  return (h >> 13) % 3 != 0;
}

TQELFilterTester Tester() {
  return [](const uint8_t* buffer, TFilterOptions, const String& field, const String& value, double,
            TQELFiltComp comp) { return TermHolds(*reinterpret_cast<const uint32_t*>(buffer), field, value, comp); };
}

// The rule of TQELUrFilter.h, written as it reads.
bool Reference(const TQELUrFilter* n, uint32_t record, bool isRight) {
  const bool r = n->Right() != nullptr && Reference(n->Right(), record, true);
  if (r) return !isRight && n->Left() != nullptr ? Reference(n->Left(), record, false) : true;
  const auto* term = dynamic_cast<const TQELFilter*>(n);
  bool test;
  if (term != nullptr && !term->FieldName().empty())
    test = TermHolds(record, term->FieldName(), term->Value(), term->Comperator());
  else
    test = isRight || n->Right() == nullptr;
  if (test && n->Left() != nullptr) return Reference(n->Left(), record, false);
  return test;
}

// The depth of the tree, counted without recursion.
size_t Depth(const TQELUrFilter* root) {
  size_t deepest = 0;
  std::vector<std::pair<const TQELUrFilter*, size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    if (node->Left() != nullptr) pending.push_back({node->Left(), depth + 1});
    if (node->Right() != nullptr) pending.push_back({node->Right(), depth + 1});
  }
  return deepest;
}

}  // namespace

int fuzz_filter_text(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TFilterOptions options = data[0] & (foCaseInsensitive | foNoPartialCompare);
  String text;
  text.reserve(size - 1);
  for (size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);

  std::unique_ptr<TQELUrFilter> filter;
  try {
    // A value with "!" is refused as a value of the field would be: the tree
    // built so far is freed.
    filter = CreateQELFilter(text, options, [](const String&, String& value, double& number) {
      if (value.find(u'!') != String::npos) throw QEL_Exception(u"FilterCreating [" + value + u"]");
      number = 1;
    });
  } catch (const QEL_Exception&) {
    return 0;
  }
  if (filter == nullptr) return 0;
  const bool compare = Depth(filter.get()) <= 20000;
  for (uint32_t record = 0; record < 8; ++record) {
    const bool answer = filter->IsFilterTrue(reinterpret_cast<const uint8_t*>(&record), options, Tester());
    qelfuzz::Check(answer == filter->IsFilterTrue(reinterpret_cast<const uint8_t*>(&record), options, Tester()),
                   "a record answered twice differently");
    if (compare) qelfuzz::Check(answer == Reference(filter.get(), record, false), "the answer breaks the rule");
  }
  return 0;
}

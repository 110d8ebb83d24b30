#include "dataset/filter/TQELUrFilter.h"

#include <vector>

#include "core/text/case_map.h"

TQELUrFilter::~TQELUrFilter() {
  // Each node taken from the list loses its children to the list before it
  // is freed, so no destructor below this one has a child to free.
  std::vector<std::unique_ptr<TQELUrFilter>> pending;
  if (FLeft) pending.push_back(std::move(FLeft));
  if (FRight) pending.push_back(std::move(FRight));
  while (!pending.empty()) {
    std::unique_ptr<TQELUrFilter> node = std::move(pending.back());
    pending.pop_back();
    if (node->FLeft) pending.push_back(std::move(node->FLeft));
    if (node->FRight) pending.push_back(std::move(node->FRight));
  }
}

bool TQELUrFilter::IsFilterTrue(const uint8_t* Buffer, TFilterOptions FilterOptions,
                                const TQELFilterTester& CallBack) const {
  // The evaluation described atop the header, its two recursions unrolled: the
  // FLeft evaluation always gives the node's result, so it replaces the
  // node (a loop); the FRight evaluation is needed before the node can go
  // on, so the nodes waiting for theirs are kept in `waiting`.
  struct Waiting {
    const TQELUrFilter* node;
    bool isRight;
  };
  std::vector<Waiting> waiting;
  const TQELUrFilter* node = this;
  bool isRight = false;
  for (;;) {
    while (node->FRight != nullptr) {
      waiting.push_back({node, isRight});
      node = node->FRight.get();
      isRight = true;
    }
    // node has no FRight: its r is false. Go on with each node until one
    // continues with its FLeft, or the root has its result.
    bool r = false;
    for (;;) {
      bool result;
      if (r) {
        if (!isRight && node->FLeft != nullptr) break;
        result = true;
      } else {
        result = node->OwnTest(Buffer, FilterOptions, CallBack, isRight);
        if (result && node->FLeft != nullptr) break;
      }
      if (waiting.empty()) return result;
      r = result;
      node = waiting.back().node;
      isRight = waiting.back().isRight;
      waiting.pop_back();
    }
    node = node->FLeft.get();
    isRight = false;
  }
}

bool TQELUrFilter::OwnTest(const uint8_t*, TFilterOptions, const TQELFilterTester&, bool isRight) const {
  return isRight || FRight == nullptr;
}

TQELFilter::TQELFilter(const TQELFilterCreator& Creator, TFilterOptions FilterOptions, const String& FieldName,
                       const String& Value, TQELFiltComp Comperator)
    : FFieldName(FieldName), FValue(Value), FComperator(Comperator) {
  if (FFieldName.empty()) return;
  if ((FilterOptions & foCaseInsensitive) != 0) FValue = UpperCase(FValue);
  if (Creator) Creator(FFieldName, FValue, FDoubleVal);
}

bool TQELFilter::OwnTest(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack,
                         bool isRight) const {
  if (FFieldName.empty()) return TQELUrFilter::OwnTest(Buffer, FilterOptions, CallBack, isRight);
  return CallBack(Buffer, FilterOptions, FFieldName, FValue, FDoubleVal, FComperator);
}

// Parsed filter expressions: a small tree of comparison nodes that is tested
// against each record (the parser is in FilterParser.h).
//
// A node has two children, FLeft and FRight, which it owns. A comparison
// node (TQELFilter with a field name) tests one field against a value; a
// grouping node (no field name, tcNone) stands for a bracket or joins two
// parts. AND puts what follows into FLeft, OR into FRight; evaluating node
// N with the flag b (false for the root and for FLeft children, true for
// FRight children):
//   1. r = FRight ? evaluate(FRight, true) : false
//   2. r true: the result is evaluate(FLeft, false) when b is false and N
//      has an FLeft, else true
//   3. r false: N's own test (a comparison: the tester; a grouping node:
//      true, but false when b is false and it has an FRight); when that is
//      true and N has an FLeft, the result is evaluate(FLeft, false), else
//      the test's value.
// So AND and OR have equal precedence and join to the right:
// A AND B OR C is A AND (B OR C), A OR B AND C is A OR (B AND C).
//
// A long text makes a long chain of nodes (every AND or OR adds one), so
// neither evaluating nor freeing a tree recurses along its links: both keep
// the nodes still to visit in a list of their own, and a tree of any depth
// costs no more stack than one of a single node.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/text/text.h"
#include "dataset/filter/TQELFiltComp.h"
#include "dataset/framework/FilterOptions.h"

// Prepares a comparison's value when its node is built (TQELFld::FilterCreating
// of the field of that name).
using TQELFilterCreator = std::function<void(const String& FieldName, String& StrValue, double& DoubleValue)>;
// Tests one comparison on a record (TQELFld::DoesFilterMatch of the field of
// that name). The record access object the system passes along is whatever
// the function object holds.
using TQELFilterTester = std::function<bool(const uint8_t* Buffer, TFilterOptions FilterOptions,
                                            const String& FieldName, const String& StrValue, double DoubleValue,
                                            TQELFiltComp Comp)>;

class TQELUrFilter {
 public:
  TQELUrFilter() = default;
  // Frees the children without recursion (see above).
  virtual ~TQELUrFilter();
  TQELUrFilter(const TQELUrFilter&) = delete;
  TQELUrFilter& operator=(const TQELUrFilter&) = delete;

  // Whether the record passes the expression of this node and its children.
  bool IsFilterTrue(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack) const;

  TQELUrFilter* Left() const { return FLeft.get(); }
  TQELUrFilter* Right() const { return FRight.get(); }
  std::unique_ptr<TQELUrFilter>& LeftSlot() { return FLeft; }
  std::unique_ptr<TQELUrFilter>& RightSlot() { return FRight; }

 protected:
  // The node's own test; isRight is the evaluation flag b.
  virtual bool OwnTest(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack,
                       bool isRight) const;

 private:
  std::unique_ptr<TQELUrFilter> FLeft;
  std::unique_ptr<TQELUrFilter> FRight;
};

class TQELFilter : public TQELUrFilter {
 public:
  // Stores the three values. With a field name, the value is upper-cased
  // when the filter ignores case, and then the creator (when given)
  // prepares it.
  TQELFilter(const TQELFilterCreator& Creator, TFilterOptions FilterOptions, const String& FieldName,
             const String& Value, TQELFiltComp Comperator);
  // A grouping node.
  TQELFilter() = default;

  const String& FieldName() const { return FFieldName; }
  const String& Value() const { return FValue; }
  double DoubleVal() const { return FDoubleVal; }
  TQELFiltComp Comperator() const { return FComperator; }

 protected:
  bool OwnTest(const uint8_t* Buffer, TFilterOptions FilterOptions, const TQELFilterTester& CallBack,
               bool isRight) const override;

 private:
  String FFieldName;
  String FValue;
  double FDoubleVal = 0;
  TQELFiltComp FComperator = tcNone;
};

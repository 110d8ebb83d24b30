// An action for the queue's tests that runs a function of the test (and
// answers its result), so that a test can look at the queue and the progress
// window while a run is under way.
#pragma once

#include <functional>

#include "installer/actions/cSetupAction.h"

namespace qeltest {

class SpyAction : public tarnwick::cSetupAction {
 public:
  SpyAction(std::function<tarnwick::TActionResult()> body, bool doOnError = false)
      : cSetupAction(u"spy", doOnError), FBody(std::move(body)) {}
  tarnwick::TActionResult execute() override { return FBody(); }
  const char16_t* className() const override { return u"SpyAction"; }

 private:
  std::function<tarnwick::TActionResult()> FBody;
};

}  // namespace qeltest

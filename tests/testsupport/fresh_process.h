// Checks of what happens once per process (a first use, a module's end, a
// load that is tried only once) in a process of their own, also where the
// tests of a suite share one process (the suite's program run whole, as a
// developer runs it): the body runs in this test program started again for
// the current test alone (gtest's "threadsafe" death-test style, never a
// fork of a process with threads), and the test fails when the body failed
// there; the body's messages are in the output.
//
// That process runs the test again from its start up to this call, so the
// body makes what it needs itself: folders a fixture made before the call
// would be made once more there and not removed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

namespace qeltest {

// In the fresh process: runs the body and ends the process with 0 when the
// test has no failure, else 1.
[[noreturn]] inline void RunAndEndProcess(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "an exception of an unknown type";
  }
  std::fflush(nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

inline void ExpectInFreshProcess(const std::function<void()>& body) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndEndProcess(body), ::testing::ExitedWithCode(0), "") << "the checks in a fresh process failed";
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace qeltest

/*
 * Checks that the last error is kept per thread and that errno values map to Windows codes, with 0
 * and unknown values giving 31. Also checks that a time scale of 0.001 lets a one-minute Sleep end
 * within two real seconds, while TickCount64 still advances by at least the minute.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/win/win_error.h"

TEST(LastError, IsPerThreadAndMapsErrno) {
  platform::SetLastError(32);
  std::thread other([] {
    EXPECT_EQ(platform::GetLastError(), 0u);
    platform::SetLastError(5);
  });
  other.join();
  EXPECT_EQ(platform::GetLastError(), 32u);

  struct Case {
    int err;
    uint32_t win;
  };
  const Case cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EBADF, 6},
                        {EEXIST, 80}, {ENOSPC, 112}, {0, 31}, {12345, 31}};
  for (const Case& c : cases) EXPECT_EQ(platform::MapErrno(c.err), c.win) << c.err;
}

TEST(Clock, ScaledClockRunsFasterAndStaysMonotonic) {
  double old = platform::TimeScale();
  platform::SetTimeScale(0.001);
  uint64_t start = platform::TickCount64();
  auto real_start = std::chrono::steady_clock::now();
  platform::Sleep(60000);  // one minute of the system's clock
  auto real_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - real_start).count();
  uint64_t elapsed = platform::TickCount64() - start;
  // The scale is restored before the checks, so a failing expectation still leaves it as it was
  // found.
  platform::SetTimeScale(old);
  EXPECT_GE(elapsed, 60000u);
  EXPECT_LT(real_ms, 2000.0);
  uint64_t after = platform::TickCount64();
  EXPECT_GE(after, start + elapsed);
}

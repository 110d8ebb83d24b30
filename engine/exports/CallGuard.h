// One calling thread inside the engine at a time.
//
// The engine is made for one calling thread at a time (its tables, caches
// and work errors are not locked; IdxGetIsMultiThreadVornixs answers 0). A
// program that calls it from two threads at once anyway is kept from taking
// itself down: every export holds a CallGuard for its call. A call that
// starts while another thread of the process is inside the engine waits
// until that thread has left it (the first such wait of the process is
// logged, so the program's developer learns of it). A call made by the thread
// that is inside already (the engine pumps the host's messages while it
// waits for another program, and a message handler may call the engine)
// goes on at once: the guard counts how deep that thread is.
//
// Cost: one atomic exchange on entering and one on leaving, uncontended, no
// system call; a leave wakes a waiter only when one waits.
#pragma once

#include <cstdint>

namespace vorx {

class CallGuard {
 public:
  CallGuard() noexcept;
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;
};

// Test seams: how often a call waited for another thread's, how many
// threads wait now; and the first wait logged again.
uint64_t CallGuardWaits();
uint32_t CallGuardWaiting();
void LogNextCallGuardWaitForTests();

}  // namespace vorx

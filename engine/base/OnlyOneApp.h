// The process-wide mirror of the only-one-app lock: while the process holds
// it, no other process uses the engine's files, so the index file layer skips
// the checks and reloads that guard against other processes. The task layer
// sets and clears it.
#pragma once

bool OnlyOneAppHeld();
void SetOnlyOneAppHeld(bool held);

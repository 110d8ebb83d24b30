// Test seam: named points inside a change where a test program may end, as
// a writer killed at that moment would (process-wide; none by default).
//
// Points: "journal written" (a change's journal, before its modify flag),
// "flag set", "journal grown" (entries added later), "record written" (a
// write to the data file), "page written" (a write of index pages: one
// page, or pages next to each other), "header written" (the change's last
// write), "moved record appended" (a rewrite that moves its record, right
// after the append), "data file emptied" and "file re-created" (a
// re-creation, after the data file was cut to 0 and after the new index was
// written).
#pragma once

namespace engine_kill_points {

using Hook = void (*)(const char* point);

// nullptr: none.
void SetHook(Hook hook);
// Calls the hook with the point's name.
void Reach(const char* point);

}  // namespace engine_kill_points

// The kind of a menu entry: what pressing it does.
#pragma once

enum cMIProgType {
  miNone = 0,     // nothing to run
  miParent = 1,   // opens the level of its children
  miProgram = 2,  // starts a program (a setup)
  miHelp = 3,     // shows a help file
  miJump = 4,     // jumps to the entry with that jump number
};

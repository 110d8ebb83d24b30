// The updater's message boxes: real dialogs on a desktop (an X display that
// answers, or a Qt platform named in QT_QPA_PLATFORM other than "offscreen"
// and "minimal"), else written to stderr as the platform layer does without
// a handler. Either way each box is logged on "qel.setup.updater".
#pragma once

// Sets the handler up for the rest of the program's run.
void SetUpTolvaneBoxes();
// Removes it again (before the program ends).
void ReleaseTolvaneBoxes();

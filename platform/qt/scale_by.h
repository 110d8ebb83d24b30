// Proportional scaling of a control and its children (ScaleBy), which Qt
// does not have.
//
// ScaleBy(w, M, D) multiplies the control's width and height and every
// child's position and size by M/D (MulDiv rounding), recursively; the
// control's own position stays. A control of fixed size (its minimum size
// equals its maximum size) refuses: nothing of it changes, and callers that
// must resize it anyway set the size directly (SetControlSize).
#pragma once

class QWidget;

namespace platform::qt {

// Answers false when the control refused (or is null, or D is 0).
bool ScaleBy(QWidget* Control, int M, int D);
// Whether the control has a fixed size (setFixedSize).
bool IsFixedSize(const QWidget* Control);
// Sets the size; a fixed-size control keeps a fixed size, the new one.
void SetControlSize(QWidget* Control, int Width, int Height);

}  // namespace platform::qt

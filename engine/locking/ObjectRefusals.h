// Reports a machine-wide object that the platform refused to use (one that
// someone outside the installation made first: platform/ipc/named_object.h,
// "Whose") through the engine's message routine, once per object and
// process, with the place of the refusing call. The call itself fails with
// its own error.
#pragma once

// Reports platform::ObjectRefusal() of this thread's last open; nothing when
// that open refused nothing. Answers whether there was a refusal.
bool ReportRefusedObject(const char* place);

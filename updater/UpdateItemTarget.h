// Where an item of an update package goes, and with which permissions.
//
// An item is written below the menu's folder under its stored name, whose
// parts are separated by "/" or "\" (empty and "." parts are skipped). The
// name must stay inside that folder: an absolute name ("/x", "\x"), a drive
// ("C:x", any ":" in the first part), a ".." part, a name without any part,
// and a path that passes through (or ends in) a symbolic link below the
// folder are refused. Existing parts are matched without regard to case, as
// the platform resolves paths; new parts keep the spelling stored.
//
// Permissions: the two programs of the menu ("menu" and "Tolvane", by their
// platform names or their Windows names "MENU.EXE", "TOLVANE.EXE", any case)
// get 0755; another item with a Unix mode keeps that mode masked to 0755;
// any other item gets 0644.
#pragma once

#include <cstdint>
#include <string>

#include "platform/codec/zip_reader.h"

// The native target of the stored name below the native folder; false when
// the name is refused (see above).
bool updateItemTarget(const std::string& nativeDestDir, const std::string& storedName, std::string* nativeTarget);

// The permission bits of the item's file.
uint32_t updateItemMode(const platform::ZipItem& item);

// Whether the file name is the name of one of the menu's two programs.
bool isMenuProgramName(const std::string& fileName);

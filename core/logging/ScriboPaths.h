// Path helpers of the logging library for paths in Windows form ("\") or
// native form ("/"): both separate folders.
#pragma once

#include "core/text/text.h"

// The folder part with its trailing separator ("" when there is none).
String ScriboFolderOf(StringView path);
// The file name without its folder.
String ScriboFileNameOf(StringView path);
// The path with the extension of its file name replaced ("menu.SCRIBO", "1"
// gives "menu.1"; a name without extension gets one). Dots in folder names
// are never taken for the extension.
String ScriboChangeExt(StringView path, StringView ext);
// The file name without folder and extension.
String ScriboBaseNameOf(StringView path);
// Creates the folder and every missing parent (existing ones are kept).
void ScriboForceFolders(StringView folder);

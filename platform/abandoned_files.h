// Files that a run uses only while it lives and that a run killed (or
// crashed) leaves behind: temporary files of downloads, a journal and the
// temporary its header is written in. The caller names the folder and says
// which of its names are such files.
//
// Which run uses such a file: while it lives, the run holds the file open
// denying writers (the file layer's share modes, platform/file.h, which end
// with the process). A file that can be opened for writing belongs to no
// living run.
//
// These files lie in folders that others may write too, so every open here
// takes regular files only (kFileFlagRegularFileOnly): a link is not
// followed, and a FIFO or a device under such a name is neither waited for
// nor deleted.
#pragma once

#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/shared_folder.h"

namespace platform {

// The file held for this run: opened for reading only, denying writers,
// so that OpenAbandonedFile fails on it while the handle is open;
// kInvalidFileHandle when it cannot be opened (removed meanwhile, say).
FileHandle HoldFileForThisRun(const std::string& path);
// The same for the file `path` directly in the folder, named through it
// (platform/shared_folder.h).
FileHandle HoldFileForThisRun(SharedFolder& folder, const std::string& path);

// The file `path` directly in the folder, named through it (a link there
// followed only when trusted, else 681), opened for reading and writing,
// sharing everything, when no living run holds it; kInvalidFileHandle when
// one does (32), or it is no regular file (1920), or it cannot be opened.
// While the handle is open no run can take the file (a hold denying
// writers fails).
FileHandle OpenAbandonedFile(SharedFolder& folder, const std::string& path);

// Deletes the files of the native folder whose names `is_ours` accepts and
// that no living run holds (failures ignored). The folder is opened by the
// folder toolkit's walk and every step goes through it.
void DeleteAbandonedFiles(const std::string& native_folder, const std::function<bool(const std::string&)>& is_ours);
// The same in a folder the caller opened: only the very file found
// abandoned is removed, never what was put under its name meanwhile.
void DeleteAbandonedFiles(SharedFolder& folder, const std::function<bool(const std::string&)>& is_ours);

}  // namespace platform

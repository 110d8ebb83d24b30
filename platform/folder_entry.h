// Steps on the entries of a folder held open by a descriptor, for code that
// works in a folder others may write and so names its files only through
// the folder it opened (the update journal's finish). Every step leaves a
// link at the entry's name alone: it is looked at, renamed or removed
// itself, never followed. Failures answer false (or -1, or kFailed) with the
// system's error number for LastFileError; FileErrorReason words it for an
// administrator's message.
#pragma once

#include <string>

namespace platform {

// Opens the folder `path` for steps on its entries; with no_link a link at
// its last part fails (IsLinkOnWayError). Answers the descriptor (the
// caller closes it, OwnedDescriptor) or -1.
int OpenFolderForEntries(const std::string& path, bool no_link);

// What the entry `name` of the folder open on folder_fd is (its last part
// not followed); kFailed when it cannot be looked at (not missing).
enum class EntryKind { kMissing, kRegularFile, kLink, kOther, kFailed };
EntryKind LookAtEntry(int folder_fd, const std::string& name);
// The same for a path (its last part not followed).
EntryKind LookAtPath(const std::string& path);

// Renames the entry `from` to `to` inside the folder (replacing `to`).
bool RenameEntry(int folder_fd, const std::string& from, const std::string& to);
// Removes the entry `name` itself (never a folder).
bool RemoveEntry(int folder_fd, const std::string& name);
// Makes the folder's entries durable (after a rename); failures ignored.
void SyncFolder(int folder_fd);
// Whether `path` (its last part not followed) still names the folder open
// on folder_fd: not renamed away or swapped for a link since.
bool PathNamesFolder(const std::string& path, int folder_fd);

// The error number of the calling thread's last failed step.
int LastFileError();
// Whether the error says the entry (or a folder on its way) is missing.
bool IsMissingError(int error);
// Whether the error says a link, or a file where a folder belongs, stood on
// the way of a walk that follows no link.
bool IsLinkOnWayError(int error);
// The error number of a step this user's rights refuse.
int AccessDeniedError();
// Why a step failed, in a few German words ("Zugriff verweigert", "in
// Benutzung", "der Datenträger ist voll", "es ist ein Ordner", else
// "Systemfehler <number>").
std::string FileErrorReason(int error);

}  // namespace platform

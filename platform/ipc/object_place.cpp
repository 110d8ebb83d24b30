#include "platform/ipc/object_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ipc/named_object.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

// A file whose place this process holds: its descriptor (the place lock
// lives on it) and how many holds share it.
struct HeldFile {
  FileIdentity file;
  int fd = -1;
  ObjectFolder place;
  int count = 0;
};

// Made on first use and freed when the last hold goes, never by exit
// handlers: a file closed at exit still finds it.
std::mutex g_mutex;
std::vector<HeldFile>* g_held = nullptr;

HeldFile* Find(const FileIdentity& file) {
  if (g_held == nullptr) return nullptr;
  for (HeldFile& held : *g_held)
    if (held.file == file) return &held;
  return nullptr;
}

uint64_t PlaceByte(const std::string& place) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : place) hash = (hash ^ c) * 1099511628211ull;
  return kPlaceMarks + hash % kPlaceCount;
}

struct flock Range(short type, uint64_t start, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  return lock;
}

// Whether another open file description holds a lock in the range; its
// first byte in *byte. True as well when that cannot be told.
bool OtherLockIn(int fd, uint64_t start, uint64_t length, uint64_t* byte) {
  if (length == 0) return false;
  struct flock probe = Range(F_WRLCK, start, length);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    *byte = 0;
    return true;
  }
  *byte = static_cast<uint64_t>(probe.l_start);
  return probe.l_type != F_UNLCK;
}

// The place whose byte that is, for a message: one of the places a program
// of this machine names by default, else a folder named by another setting.
std::string PlaceNamed(uint64_t byte) {
  const std::string known[] = {ObjectFolderName(), "/run/qelmont", FallBackObjectFolder(), "/dev/shm"};
  for (const std::string& place : known)
    if (PlaceByte(place) == byte) return place;
  return "einem anderen Objektordner (QEL_OBJECT_FOLDER eines anderen Programms)";
}

}  // namespace

bool ObjectPlaceHold::Hold(const std::string& path, const FileIdentity& file, std::string* refusal) {
  Release();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (HeldFile* held = Find(file)) {
    ++held->count;
    file_ = file;
    held_ = true;
    return true;
  }
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  auto refuse = [&](const std::string& why) {
    ::close(fd);
    if (refusal != nullptr) *refusal = why;
    SetLastError(kErrorAccessDenied);
    return false;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !(FileIdentityOf(st) == file))
    return refuse("Objekte von " + native + " nicht angelegt: die Datei wurde eben durch eine andere ersetzt");
  const ObjectFolder place = CurrentObjectFolder();
  const uint64_t mine = PlaceByte(place.path);
  struct flock mark = Range(F_RDLCK, mine, 1);
  if (::fcntl(fd, F_OFD_SETLK, &mark) != 0)
    return refuse("Objekte von " + native + " nicht in " + place.path + ": die Ortsmarke der Datei ist gesperrt (" +
                  std::strerror(errno) + ")");
  // Taken before the look, so that of two programs that come at once with
  // two places at least one sees the other.
  uint64_t other = 0;
  if (OtherLockIn(fd, kPlaceMarks, mine - kPlaceMarks, &other) ||
      OtherLockIn(fd, mine + 1, kPlaceMarks + kPlaceCount - mine - 1, &other))
    return refuse("Objekte von " + native + " nicht an zwei Orten: andere Programme dieser Datei halten sie in " +
                  PlaceNamed(other) + ", dieses Programm hielte sie in " + place.path +
                  " (den Objektordner nur anlegen oder entfernen, solange kein Programm läuft)");
  if (g_held == nullptr) g_held = new std::vector<HeldFile>();
  g_held->push_back(HeldFile{file, fd, place, 1});
  file_ = file;
  held_ = true;
  return true;
}

void ObjectPlaceHold::Release() {
  if (!held_) return;
  held_ = false;
  std::lock_guard<std::mutex> lock(g_mutex);
  HeldFile* held = Find(file_);
  if (held == nullptr || --held->count > 0) return;
  ::close(held->fd);  // the last descriptor of its description: the place lock goes
  g_held->erase(g_held->begin() + (held - g_held->data()));
  if (g_held->empty()) delete std::exchange(g_held, nullptr);
}

ObjectFolder ObjectPlaceHold::Place() const {
  ObjectFolder place;
  HeldObjectPlace(file_, &place);
  return place;
}

bool HeldObjectPlace(const FileIdentity& file, ObjectFolder* place) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const HeldFile* held = Find(file);
  if (held != nullptr && place != nullptr) *place = held->place;
  return held != nullptr;
}

bool ObjectPlaceHeldElsewhere(const FileIdentity& file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const HeldFile* held = Find(file);
  uint64_t byte = 0;
  return held == nullptr || OtherLockIn(held->fd, kPlaceMarks, kPlaceCount, &byte);
}

ObjectRemovalGuard::ObjectRemovalGuard(const FileIdentity& file) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const HeldFile* held = Find(file);
    if (held == nullptr) return;
    // The held file opened again for writing (a write lock needs it), through
    // the descriptor, not the name: a description of its own, whose lock
    // keeps other removers of this process apart too. Only a user who may
    // write the file removes its objects.
    const std::string self = "/proc/self/fd/" + std::to_string(held->fd);
    fd_ = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (fd_ < 0) return;
  // Another remover holds it for a moment only.
  const uint64_t start = TickCount64();
  struct flock lock = Range(F_WRLCK, kPlaceMarks + kPlaceCount, 1);
  for (uint32_t attempt = 0; ::fcntl(fd_, F_OFD_SETLK, &lock) != 0; ++attempt) {
    if ((errno != EAGAIN && errno != EACCES) || TickCount64() - start > kObjectWaitLimit) {
      ::close(std::exchange(fd_, -1));
      return;
    }
    PauseAfterFailedAttempt(attempt);
  }
}

ObjectRemovalGuard::~ObjectRemovalGuard() {
  if (fd_ >= 0) ::close(fd_);  // the last descriptor of its description: the lock goes
}

}  // namespace platform

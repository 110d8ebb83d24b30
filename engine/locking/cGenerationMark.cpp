/*
 * Maps one file's mark as a fixed-size shared block and reads or writes its fields through atomic
 * references at offsets taken from the view. The fields are a generation, a change count with a
 * ring of change places, three chain words, and a header copy tagged with its generation.
 * HoldPlace comes before Open, and a refused place makes Open fail.
 */
#include "engine/locking/cGenerationMark.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/win/win_error.h"

namespace {

// With a 16-byte Change: 16 + 16384 + 24 + 16 + 2048 = 18488 bytes. The chain words then start at
// word 2050 (byte 16400), the copy words at byte 16424 and the copy bytes at 16440.
constexpr uint32_t kMarkSize =
    16 + sizeof(cGenerationMark::Change) * cGenerationMark::kChangePlaces + 24 + 16 + cGenerationMark::kHeaderCopyBytes;
constexpr const char* kName = "QELVornixsGen";

}  // namespace

bool cGenerationMark::HoldPlace(const std::string& path, const platform::FileIdentity& file, std::string* refusal) {
  // The flag stays set until a hold succeeds or ReleasePlace clears it, so Open cannot map the
  // mark anywhere else meanwhile.
  FPlaceRefused = !FPlace.Hold(path, file, refusal);
  return !FPlaceRefused;
}

void cGenerationMark::ReleasePlace() {
  FPlace.Release();
  FPlaceRefused = false;
}

bool cGenerationMark::Open(const platform::FileIdentity& file, int64_t group) {
  // Once mapped, further calls keep the same mapping.
  if (FMap != nullptr) return true;
  if (FPlaceRefused) {
    platform::SetLastError(platform::kErrorAccessDenied);
    return false;
  }
  try {
    // The scope comes from the file's identity, so every file gets its own mark and group.
    FMap = std::make_unique<cFileMap>(-1, kMarkSize, kName, platform::FileObjectScope(file, group));
  } catch (const EFileMap&) {
    return false;  // the last error is the platform's
  }
  return true;
}

uint64_t cGenerationMark::Load() const { return std::atomic_ref<uint64_t>(*Word()).load(); }

uint64_t cGenerationMark::Step() { return std::atomic_ref<uint64_t>(*Word()).fetch_add(1); }

uint64_t cGenerationMark::ChangesNoted() const {
  return std::atomic_ref<uint64_t>(*Count()).load(std::memory_order_acquire);
}

uint64_t cGenerationMark::NoteChange(uint32_t kind, int32_t position, int32_t length) {
  const uint64_t before = ChangesNoted();
  // The place is written before the count is published with release. A reader that loads the count
  // with acquire therefore sees the place filled. For example, before = 1030 writes place 6.
  Places()[before % kChangePlaces] = Change{kind, position, length, 0};
  std::atomic_ref<uint64_t>(*Count()).store(before + 1, std::memory_order_release);
  return before;
}

bool cGenerationMark::ChangesSince(uint64_t seen, std::vector<Change>* out) const {
  out->clear();
  const uint64_t now = ChangesNoted();
  // With seen = 5 and now = 1030 the gap of 1025 fails, because change 1029 overwrote place 5.
  // With seen = 6 the gap is exactly 1024 and changes 6 through 1029 are read.
  if (seen > now || now - seen > kChangePlaces) return false;
  for (uint64_t n = seen; n < now; ++n) out->push_back(Places()[n % kChangePlaces]);
  return true;
}

uint64_t cGenerationMark::Breaks() const { return std::atomic_ref<uint64_t>(ChainWords()[0]).load(); }

uint64_t cGenerationMark::Break() { return std::atomic_ref<uint64_t>(ChainWords()[0]).fetch_add(1); }

void cGenerationMark::SetStamp(uint64_t counter, uint64_t tag) {
  std::atomic_ref<uint64_t>(ChainWords()[1]).store(counter);
  std::atomic_ref<uint64_t>(ChainWords()[2]).store(tag);
}

bool cGenerationMark::StampIs(uint64_t counter, uint64_t tag) const {
  return std::atomic_ref<uint64_t>(ChainWords()[1]).load() == counter &&
         std::atomic_ref<uint64_t>(ChainWords()[2]).load() == tag;
}

void cGenerationMark::ForgetHeader() { std::atomic_ref<uint64_t>(CopyWords()[0]).store(0); }

void cGenerationMark::PutHeader(const uint8_t* bytes, uint32_t n, int32_t file_size) {
  // The tag is zeroed before the bytes change and set last with release, so a reader never pairs a
  // valid tag with half-written bytes.
  ForgetHeader();
  std::memcpy(CopyBytes(), bytes, std::min(n, kHeaderCopyBytes));
  std::memcpy(CopyWords() + 1, &file_size, sizeof file_size);
  std::atomic_ref<uint64_t>(CopyWords()[0]).store(Load(), std::memory_order_release);
}

bool cGenerationMark::HeaderNow(uint8_t* bytes, uint32_t n, int32_t* file_size) const {
  const uint64_t generation = std::atomic_ref<uint64_t>(CopyWords()[0]).load(std::memory_order_acquire);
  // A zero tag means no copy. A step since PutHeader makes the tag differ from the generation, so
  // the copy is refused.
  if (generation == 0 || generation != Load() || n > kHeaderCopyBytes) return false;
  std::memcpy(bytes, CopyBytes(), n);
  std::memcpy(file_size, CopyWords() + 1, sizeof *file_size);
  return true;
}

std::string cGenerationMark::ObjectName(const platform::MachineObjectScope& scope) {
  return platform::MachineObjectName(std::string("QELMap_") + kName, scope);
}

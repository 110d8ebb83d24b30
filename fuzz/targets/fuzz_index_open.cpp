// Fuzz target: an index file of any content is opened and used in every way
// (walks over each key in both directions, finds, inserts that split pages,
// deletes, deleted record positions). A damaged file must give work errors
// and reports, never a crash, a read outside a buffer or an endless walk.
// A file that the independent checker finds sound must stay sound after the
// engine's changes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/support/index_checker.h"

namespace {

constexpr int32_t kTask = 0x0F022001;

// A key value of `length` bytes for the number v (digits, zero-padded).
std::string Value(int v, size_t length) {
  std::string digits = std::to_string(v);
  if (digits.size() >= length) return digits.substr(digits.size() - length);
  return std::string(length - digits.size(), '0') + digits;
}

}  // namespace

int fuzz_index_open(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  std::string path = qelfuzz::WriteInput("FUZZ.IDX", data, size);
  const bool sound = enginetest::CheckIndexFile(path).ok();
  const size_t step_limit = size + 100;
  bool changed_cleanly = true;
  {
    cIdxCache cache(kTask);
    IdxFile f(&cache);
    if (!f.Open(path)) {
      TakeWorkError(kTask);
      qelfuzz::Check(!sound, "a file the checker finds sound does not open");
    } else {
      auto step = [&](const std::function<void()>& body) {
        try {
          body();
        } catch (const EVornixs&) {
          changed_cleanly = false;  // a report of a damaged file
        }
        if (TakeWorkError(kTask) != 0) changed_cleanly = false;
      };
      const int keys = f.MaxKeys();
      for (int k = 1; k <= keys && k <= 4; ++k) {
        const size_t length = f.KeyData(k).length;
        for (bool forward : {true, false}) {
          step([&] {
            IdxTransaction t(f, false);
            if (!t.Ok()) return;
            std::string bound(length, forward ? '\0' : '\xFF');
            if (!f.Start(k, bound, forward ? kStartGreaterEqual : kStartGreater)) return;
            size_t steps = 0;
            while ((forward ? f.Next() : f.Prev()) >= 0) qelfuzz::Check(++steps <= step_limit, "endless walk");
          });
        }
        step([&] {
          IdxTransaction t(f, false);
          if (t.Ok()) f.FindKey(k, Value(123, length));
        });
      }
      step([&] {
        IdxTransaction t(f, true);
        if (!t.Ok()) return;
        for (int i = 0; i < 150; ++i) {
          bool ok = true;
          for (int k = 1; k <= keys && k <= 3 && ok; ++k)
            ok = f.Insert(k, Value(k == 1 ? 700000 + i : i % 5, f.KeyData(k).length), 0x10000000 + 64 * i);
          if (!ok) break;
        }
      });
      step([&] {
        IdxTransaction t(f, true);
        if (!t.Ok()) return;
        for (int i = 0; i < 150; i += 2) {
          bool ok = true;
          for (int k = 1; k <= keys && k <= 3 && ok; ++k)
            ok = f.Delete(k, Value(k == 1 ? 700000 + i : i % 5, f.KeyData(k).length), 0x10000000 + 64 * i);
          if (!ok) break;
        }
        for (int i = 0; i < 4; ++i) f.AddDeletedPosition(0x20000000 + i);
        for (int i = 0; i < 6; ++i) f.TakeDeletedPosition();
      });
      f.Close();
      TakeWorkError(kTask);
    }
  }
  if (sound && changed_cleanly) {
    enginetest::IndexReport after = enginetest::CheckIndexFile(path);
    if (!after.ok()) std::fprintf(stderr, "%s\n", after.Summary().c_str());
    qelfuzz::Check(after.ok(), "the engine's changes broke a sound file");
  }
  qelfuzz::RemoveInput(path);
  return 0;
}

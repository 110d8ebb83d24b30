// Fuzz target: the check list reader. Any bytes are read as a check list
// file (with the test kinds of tests/menu/checks: pass, fail, set when
// passing, OR list, link). Reading must end in a result or an error, never
// a crash or a huge allocation; what was read must write out and read back
// to the same bytes; and every set read must evaluate for each run type
// (links and OR lists included) and end.
#include <string>

#include "fuzz/fuzz_support.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/cStreamIO.h"
#include "menu/model/cMenuItem.h"
#include "tests/menu/checks/support/test_kinds.h"

namespace {

// The bytes of the list written as a file of that version.
std::string Written(const cSetupInstallCheckList& list, int32_t version) {
  auto stream = cStreamIO::ForWriting(version);
  list.saveToStream(*stream);
  return std::string(stream->Bytes().begin(), stream->Bytes().end());
}

// Reads the whole list from the bytes (errors raised).
void Read(const std::string& bytes, cSetupInstallCheckList& list) {
  TMemoryStream memory;
  memory.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  cStreamIO stream(std::move(memory));
  list.loadFromStream(stream);
}

// The number of link checks, OR members included: a list of sets that link
// to each other many times over takes exponential time by design, so such
// inputs are read but not evaluated.
int32_t Links(const cSetupInstallChecks& set) {
  int32_t n = 0;
  for (int32_t i = 0; i < set.Count(); ++i) {
    const cSetupInstallCheck* check = set.getItems(i);
    if (dynamic_cast<const menutest::LinkCheck*>(check) != nullptr) ++n;
    if (const auto* orCheck = dynamic_cast<const menutest::OrCheck*>(check)) n += Links(orCheck->FOrList);
  }
  return n;
}

}  // namespace

int fuzz_check_list(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  static bool registered = false;
  if (!registered) {
    menutest::RegisterTestKinds();
    registered = true;
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  cSetupInstallCheckList list;
  int32_t version = 2;
  try {
    TMemoryStream memory;
    memory.WriteBuffer(input.data(), static_cast<int64_t>(input.size()));
    cStreamIO stream(std::move(memory));
    version = stream.FileVersion() == 1 ? 1 : 2;
    list.loadFromStream(stream);
  } catch (const std::exception&) {
    // A damaged file: the sets read before the error stay.
  }

  // What was read writes out and reads back to the same bytes.
  const std::string first = Written(list, version);
  cSetupInstallCheckList again;
  try {
    Read(first, again);
  } catch (const std::exception&) {
    qelfuzz::Check(false, "a written check list does not read back");
  }
  qelfuzz::Check(again.Count() == list.Count(), "the set count changed");
  qelfuzz::Check(Written(again, version) == first, "the written bytes changed");

  int32_t links = 0;
  for (int32_t i = 0; i < list.Count(); ++i) links += Links(*list.getItems(i));
  if (links > 8) return 0;
  cMenuItem item;
  for (int32_t i = 0; i < list.Count(); ++i) {
    for (TSetupCheckType type : {sctInstallVorschlag, sctUpdate, sctNew}) {
      cSetupInstallCheckData run(u"", &list.FFileListFiles, &item, type);
      list.getItems(i)->doCheck(list, run);
      qelfuzz::Check(!run.setRunsTooDeep() || !run.success(), "a run that went too deep succeeded");
    }
  }
  return 0;
}

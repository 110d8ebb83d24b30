// Fuzz target: the update journal's reader and the recovery that acts on it.
// Any bytes are read as the journal in "TMPUpdate" of a small installation
// (inst/: a.txt, sub/b.txt, menu, each with a staged new file of the suffix
// K7Q2ZX; inst/TMPUpdate/: the package and a link "lnk" to the folder out/
// beside it, which holds files of the same names). The text "<inst>" in the
// input stands for the installation's folder and "<out>" for out/, so that
// journals of real runs (the corpus) name these files.
//
// Whatever the journal says, the recovery must end; a journal it accepts it
// finishes (nothing in this tree keeps a step from being done); nothing
// outside the installation changes; inside it a file is either as before or
// replaced by its staged file (which is then gone), and nothing new appears;
// a journal the reader refuses is set aside and changes nothing at all.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/fuzz_support.h"
#include "updater/update_journal.h"
#include "updater/update_journal_reader.h"

namespace {

constexpr int64_t kMaxPackageBytes = int64_t{1} << 20;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every entry below the folder: its bytes, "folder" or "link to ...".
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (it->is_symlink()) entries[name] = "link to " + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_regular_file()) entries[name] = Read(it->path().string());
    else entries[name] = "folder";
  }
  return entries;
}

std::string Replaced(std::string text, const std::string& token, const std::string& by) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
    text.replace(at, token.size(), by);
  return text;
}

// The installation of one run, made anew.
void MakeTree(const std::string& root) {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root + "/inst/sub");
  std::filesystem::create_directories(root + "/inst/TMPUpdate");
  std::filesystem::create_directories(root + "/out/sub");
  for (const char* each : {"a.txt", "sub/b.txt", "menu"}) {
    const std::string name = each;
    const std::string staged = std::filesystem::path(name).parent_path().string();
    const std::string file = std::filesystem::path(name).filename().string();
    const std::string dot = (staged.empty() ? "" : staged + "/") + "." + file + ".K7Q2ZX";
    Write(root + "/inst/" + name, "old " + name);
    Write(root + "/inst/" + dot, "new " + name);
    Write(root + "/out/" + name, "outside " + name);
    Write(root + "/out/" + dot, "outside staged " + name);
  }
  Write(root + "/inst/TMPUpdate/MENUUPD.ZIP", "the package");
  std::filesystem::create_symlink(root + "/out", root + "/inst/TMPUpdate/lnk");
}

// Whether the reader refuses the bytes under the rule.
bool ReaderRefuses(const std::string& bytes, const platform::UpdateJournalRule& rule) {
  size_t at = 0;
  platform::UpdateJournalReader reader(
      [&](char* buffer, size_t size) -> int64_t {
        const size_t n = std::min(size, bytes.size() - at);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n),
                  buffer);
        at += n;
        return static_cast<int64_t>(n);
      },
      rule);
  platform::UpdateJournalRecord record;
  for (;;) {
    switch (reader.Next(&record)) {
      case platform::UpdateJournalReader::Step::kRecord: continue;
      case platform::UpdateJournalReader::Step::kEnd: return false;
      case platform::UpdateJournalReader::Step::kRefused:
        qelfuzz::Check(!reader.refusal().empty(), "a refusal without a reason");
        return true;
    }
  }
}

}  // namespace

int fuzz_update_journal(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  const std::string root = qelfuzz::WorkFolder() + "/journal";
  const std::string inst = root + "/inst";
  const std::string tmp = inst + "/TMPUpdate";
  MakeTree(root);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string journal = Replaced(Replaced(input, "<inst>", inst), "<out>", root + "/out");
  const std::string name = platform::UpdateJournal::FileNameFor(inst);
  Write(tmp + "/" + name, journal);
  const std::map<std::string, std::string> before = Snapshot(inst);
  const std::map<std::string, std::string> outside = Snapshot(root + "/out");

  const platform::InterruptedUpdate done = platform::FinishInterruptedUpdate(tmp, inst, kMaxPackageBytes);

  qelfuzz::Check(Snapshot(root + "/out") == outside, "a file outside the installation changed");
  const platform::UpdateJournalRule rule{tmp, inst, platform::UpdateJournalSizeLimit(kMaxPackageBytes, inst)};
  const bool refused = ReaderRefuses(journal, rule);
  using Outcome = platform::InterruptedUpdate::Outcome;
  qelfuzz::Check(!refused || done.outcome == Outcome::kSetAside, "a journal the reader refuses was acted on");
  qelfuzz::Check((done.outcome == Outcome::kSetAside || done.outcome == Outcome::kPending) == !done.message.empty(),
                 "a message without its outcome, or none with it");
  // Nothing here is held or forbidden to root: a journal accepted is one
  // that can be finished (or undone) now.
  qelfuzz::Check(done.outcome != Outcome::kPending, "a journal accepted that cannot be finished");
  const std::map<std::string, std::string> after = Snapshot(inst);
  if (done.outcome == Outcome::kSetAside) {
    std::map<std::string, std::string> expected = before;
    expected.erase("TMPUpdate/" + name);
    expected["TMPUpdate/" + name + ".refused"] = journal;
    qelfuzz::Check(after == expected, "a journal set aside changed something");
    return 0;
  }
  for (const auto& [file, bytes] : after) {
    const auto was = before.find(file);
    qelfuzz::Check(was != before.end(), "a new file in the installation");
    if (was->second == bytes) continue;
    // Only a target may change, and only to its staged bytes.
    qelfuzz::Check(bytes.rfind("new ", 0) == 0 && was->second == "old " + bytes.substr(4), "a file changed otherwise");
  }
  for (const auto& [file, bytes] : before) {
    if (after.count(file) != 0 || file == "TMPUpdate/" + name || file == "TMPUpdate/MENUUPD.ZIP") continue;
    // A staged file may go: renamed over its target, or deleted when undone.
    qelfuzz::Check(bytes.rfind("new ", 0) == 0, "a file of the installation is gone");
    const std::string target = bytes.substr(4);
    qelfuzz::Check(done.outcome != Outcome::kFinished || after.at(target) == bytes, "a staged file lost");
  }
  return 0;
}

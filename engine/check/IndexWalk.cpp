/*
 * Checks an index file held whole in memory, without the engine's code. Run first checks the
 * header, then walks each key's tree, following each entry's duplicate chain into its slots, and
 * only then walks the chain of duplicate pages, the deleted-position list pages and the free
 * chain. Every page reached is claimed in owner_, so a page reached twice or never is reported.
 * CheckDupPages reads slots_, which only the tree walks fill, so the trees must be walked first.
 * Errors are gathered in the caller's report; a failed step ends that check, and the checks after
 * it still run.
 */
#include "engine/check/IndexWalk.h"

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "engine/check/FileBytes.h"
#include "engine/check/RegularFile.h"

namespace idxcheck {

namespace {

// Page positions are byte offsets that are multiples of this; page 0 is the header.
constexpr int32_t kPage = 2048;

class Checker {
 public:
  // Keeps a reference to the caller's report, which must outlive the Checker.
  Checker(std::string bytes, IndexReport* report) : b_(std::move(bytes)), r_(*report) {}

  void Run() {
    // A header page, at least one more page and whole pages only: 6144 bytes gives 3 pages, 5000
    // bytes is refused.
    if (b_.size() < static_cast<size_t>(2 * kPage) || b_.size() % kPage != 0)
      return Error("Dateigröße " + std::to_string(b_.size()));
    r_.pages = static_cast<int32_t>(b_.size() / kPage);
    // One owner name per page; an empty name means nothing has claimed the page yet.
    owner_.assign(static_cast<size_t>(r_.pages), "");
    owner_[0] = "Kopf";
    static const unsigned char magic[5] = {0xFE, 0xFD, 0xFC, 0xFA, 0xF8};
    if (std::memcmp(b_.data(), magic, 5) != 0) return Error("Kennung");
    max_keys_ = static_cast<uint8_t>(b_[17]);
    if (max_keys_ < 1 || max_keys_ > 60) return Error("MaxKeys " + std::to_string(max_keys_));
    // A set modify flag is reported, but the walk goes on.
    if (b_[2041] != 0) Error("Änderungsflag gesetzt");
    r_.deleted_in_header = U16(b_, 751);
    if (r_.deleted_in_header > 320) Error("Zahl gelöschter Positionen " + std::to_string(r_.deleted_in_header));
    // One entry list per key, filled as the trees and chains are walked.
    r_.records.resize(max_keys_);
    for (int k = 1; k <= max_keys_; ++k) CheckKey(k);
    CheckDupPages();
    CheckDeletedLists();
    CheckFreeChain();
    // Page 0 is the header and never claimed, so the search for lost pages starts at 1.
    for (int32_t p = 1; p < r_.pages; ++p)
      if (owner_[static_cast<size_t>(p)].empty()) Error("Seite " + std::to_string(p * kPage) + " verloren");
  }

 private:
  // Errors are gathered, never thrown; `return Error(...)` ends only the current check.
  void Error(const std::string& text) { r_.errors.push_back(text); }

  // Returns false for an invalid or already claimed page so that the walker does not enter it,
  // which also stops cycles; the error names the page's first owner.
  bool Claim(int32_t pos, const std::string& what) {
    if (pos <= 0 || pos % kPage != 0 || pos / kPage >= r_.pages) {
      Error(what + ": ungültige Seite " + std::to_string(pos));
      return false;
    }
    std::string& o = owner_[static_cast<size_t>(pos / kPage)];
    if (!o.empty()) {
      Error(what + ": Seite " + std::to_string(pos) + " schon in " + o);
      return false;
    }
    o = what;
    return true;
  }

  void CheckKey(int k) {
    // The key table starts at byte 18 with 12 bytes per key: key 3's descriptor is at 18 + 24 =
    // 42, its length at +2, root at +3, n at +7 and 2n at +9.
    size_t d = 18 + 12 * static_cast<size_t>(k - 1);
    len_ = static_cast<uint8_t>(b_[d + 2]);
    int32_t root = I32(b_, d + 3);
    n_ = U16(b_, d + 7);
    int n2 = U16(b_, d + 9);
    // The root is listed before the descriptor check, so roots gets an entry for each key even
    // when its descriptor is rejected.
    r_.roots.push_back(root);
    // For a key length of 10, n is 2042 / 44 = 46, so a page holds up to 92 entries of 22 bytes: 6
    // + 92 * 22 = 2030 bytes, within one page.
    if (len_ < 1 || n_ != 2042 / (2 * len_ + 24) || n2 != 2 * n_) return Error("Schlüssel " + std::to_string(k) + ": Beschreibung");
    // Per-key state: the leaf depth is learned at the first leaf, and last_ holds the previous
    // value for the ascending check.
    leaf_depth_ = -1;
    have_last_ = false;
    key_ = k;
    Walk(root, 0, true);
  }

  // In-order walk (left child, then each entry followed by its right child), so last_ sees the
  // values in key order and records lists them in that order.
  void Walk(int32_t page, int depth, bool is_root) {
    std::string name = "Baum " + std::to_string(key_);
    if (depth > 40 || !Claim(page, name)) return;
    size_t at = static_cast<size_t>(page);
    // Page layout: entry count (2 bytes) at 0, leftmost child at 2, entries from 6; each entry
    // holds len_ value bytes, then the right child, the first duplicate slot and the record
    // position.
    int m = U16(b_, at);
    // A count above 2n would read entries past the page, so the page is not read further.
    if (m > 2 * n_) return Error(name + ": Seite " + std::to_string(page) + " hält " + std::to_string(m));
    // Only the root may hold fewer than n entries.
    if (!is_root && m < n_) Error(name + ": Seite " + std::to_string(page) + " unterfüllt " + std::to_string(m));
    int32_t left = I32(b_, at + 2);
    size_t es = static_cast<size_t>(len_) + 12;
    bool leaf = left == 0;
    if (leaf) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      else if (leaf_depth_ != depth) Error(name + ": Blätter in Tiefe " + std::to_string(leaf_depth_) + " und " + std::to_string(depth));
    }
    if (!leaf) Walk(left, depth + 1, false);
    for (int i = 0; i < m; ++i) {
      size_t e = at + 6 + es * static_cast<size_t>(i);
      std::string value = b_.substr(e, len_);
      int32_t right = I32(b_, e + len_);
      int32_t dup = I32(b_, e + len_ + 4);
      int32_t pos = I32(b_, e + len_ + 8);
      // Strict byte-wise comparison of std::string: an equal value is an error, since equal values
      // belong in a duplicate chain.
      if (have_last_ && !(value > last_)) Error(name + ": Werte nicht aufsteigend auf Seite " + std::to_string(page));
      last_ = value;
      have_last_ = true;
      if ((right == 0) != leaf) Error(name + ": Blatt und Knoten gemischt auf Seite " + std::to_string(page));
      auto& out = r_.records[static_cast<size_t>(key_ - 1)];
      // The entry's own position is listed before its chain's positions, which must all lie above
      // it.
      out.emplace_back(value, pos);
      if (dup != 0) {
        if (key_ == 1) Error("Schlüssel 1 mit Duplikaten");
        CheckChain(dup, pos, value);
      }
      if (!leaf) Walk(right, depth + 1, false);
    }
    // The rest of a page past its entries is zero.
    for (size_t x = at + 6 + es * static_cast<size_t>(m); x < at + kPage; ++x)
      if (b_[x] != 0) {
        Error(name + ": Bytes hinter den Einträgen der Seite " + std::to_string(page));
        break;
      }
  }

  // Slot positions are 1-based byte offsets, so slot s starts at byte s - 1. A slot is 50 bytes:
  // first link at 0, next slot at 4, count at 8 and up to 10 positions from 10. Each position is
  // listed under the entry's value.
  void CheckChain(int32_t first, int32_t own, const std::string& value) {
    int32_t s = first, previous = 0, last_pos = own;
    std::vector<int32_t> chain;
    for (int guard = 0; s != 0; ++guard) {
      if (guard > 100000) return Error("endlose Duplikatkette");
      // A slot reached again, even within the same chain, fails here, so a cycle is reported as a
      // slot in two chains before the guard is reached.
      if (!slots_.insert(s).second) return Error("Slot " + std::to_string(s) + " in zwei Ketten");
      if (s < 1) return Error("Slotposition " + std::to_string(s));
      size_t at = static_cast<size_t>(s - 1);
      if (at + 50 > b_.size()) return Error("Slot hinter dem Dateiende");
      chain.push_back(s);
      int32_t link0 = I32(b_, at);
      int32_t next = I32(b_, at + 4);
      int count = U16(b_, at + 8);
      if (count < 1 || count > 10) Error("Slot " + std::to_string(s) + " Anzahl " + std::to_string(count));
      if (next != 0 && count != 10) Error("Slot " + std::to_string(s) + " nicht voll, aber nicht der letzte");
      // A slot other than the first must name its previous one; the first slot's link is checked
      // after the loop and must name the last slot.
      if (previous != 0 && link0 != previous) Error("Slot " + std::to_string(s) + ": Verweis auf den vorigen");
      for (int i = 0; i < count && i < 10; ++i) {
        int32_t p = I32(b_, at + 10 + 4 * static_cast<size_t>(i));
        if (p <= last_pos) Error("Duplikatpositionen nicht aufsteigend");
        last_pos = p;
        r_.records[static_cast<size_t>(key_ - 1)].emplace_back(value, p);
      }
      previous = s;
      s = next;
    }
    // For the chain 13 -> 63 -> 113, the first word of slot 13 must be 113.
    if (!chain.empty() && I32(b_, static_cast<size_t>(chain.front() - 1)) != chain.back())
      Error("erster Slot nennt nicht den letzten");
  }

  // Only with two keys or more, since key 1 has no duplicates. The chain always starts at page 1
  // (byte 2048). A page holds the previous page at 0, the next at 4, a sequence number at 8 and 40
  // slots of 50 bytes from 12.
  void CheckDupPages() {
    if (max_keys_ < 2) return;
    int32_t page = kPage, previous = 0, sequence = 0;
    std::set<int32_t> seen;
    while (page != 0) {
      // Checked before Claim so that a cycle gets its own message rather than a page already
      // owned.
      if (!seen.insert(page).second) return Error("Duplikatseiten im Kreis");
      if (!Claim(page, "Duplikate")) return;
      ++r_.dup_pages;
      size_t at = static_cast<size_t>(page);
      if (I32(b_, at) != previous) Error("Duplikatseite " + std::to_string(page) + ": Verweis auf die vorige");
      if (I32(b_, at + 8) != sequence + 1) Error("Duplikatseite " + std::to_string(page) + ": Folgenummer");
      sequence = I32(b_, at + 8);
      for (int j = 0; j < 40; ++j) {
        // A 1-based slot position, as in CheckChain: page 2048, j = 1 gives slot 2111, whose bytes
        // start at 2110.
        int32_t slot = page + 13 + 50 * j;
        size_t s = at + 12 + 50 * static_cast<size_t>(j);
        bool used = slots_.count(slot) != 0;
        int count = U16(b_, s + 8);
        // A slot is in use exactly when some chain reached it, and then its count must be nonzero.
        if (used != (count != 0)) Error("Slot " + std::to_string(slot) + (used ? " benutzt, aber frei" : " verloren"));
        if (!used)
          for (size_t x = s; x < s + 50; ++x)
            if (b_[x] != 0) {
              Error("freier Slot " + std::to_string(slot) + " nicht leer");
              break;
            }
      }
      previous = page;
      page = I32(b_, at + 4);
    }
    // The header's first duplicate page (byte 746) must be 0 or a page of this chain.
    int32_t first_free = I32(b_, 746);
    if (first_free != 0 && (first_free < 0 || first_free % kPage != 0 || first_free / kPage >= r_.pages ||
                            owner_[static_cast<size_t>(first_free / kPage)] != "Duplikate"))
      Error("Duplikatseite des Kopfs " + std::to_string(first_free));
  }

  // The list starts at header byte 2033. Each list page holds a count at 0, the next page at 4 and
  // up to 510 positions from 8 (8 + 510 * 4 = 2048).
  void CheckDeletedLists() {
    int32_t page = I32(b_, 2033);
    for (int guard = 0; page != 0; ++guard) {
      if (guard > r_.pages) return Error("Liste gelöschter Positionen im Kreis");
      if (!Claim(page, "Liste gelöschter Positionen")) return;
      size_t at = static_cast<size_t>(page);
      int32_t count = I32(b_, at);
      if (count < 0 || count > 510) return Error("Liste gelöschter Positionen: Anzahl " + std::to_string(count));
      for (int32_t i = 0; i < count; ++i) r_.deleted_in_lists.push_back(I32(b_, at + 8 + 4 * static_cast<size_t>(i)));
      page = I32(b_, at + 4);
    }
  }

  void CheckFreeChain() {
    // The free chain starts at header byte 2037; each free page names the next at offset 4.
    int32_t page = I32(b_, 2037);
    for (int guard = 0; page != 0; ++guard) {
      if (guard > r_.pages) return Error("freie Seiten im Kreis");
      if (!Claim(page, "freie Seiten")) return;
      ++r_.free_pages;
      page = I32(b_, static_cast<size_t>(page) + 4);
    }
  }

  std::string b_;
  IndexReport& r_;
  std::vector<std::string> owner_;
  // Every slot reached by any chain; CheckDupPages compares it with the slots' counts.
  std::set<int32_t> slots_;
  uint8_t max_keys_ = 0;
  // len_ through last_ are per-key walk state, set or reset by CheckKey.
  uint8_t len_ = 0;
  int n_ = 0;
  int key_ = 0;
  int leaf_depth_ = -1;
  bool have_last_ = false;
  std::string last_;
};

}  // namespace

// The first 10 errors, then a line with the total when there are more.
std::string IndexReport::Summary() const {
  std::ostringstream out;
  for (size_t i = 0; i < errors.size() && i < 10; ++i) out << errors[i] << "\n";
  if (errors.size() > 10) out << "... " << errors.size() << " Fehler\n";
  return out.str();
}

IndexReport CheckIndexFile(const std::string& path) {
  std::string bytes;
  const FileRead read = ReadRegularFile(path, &bytes);
  // A file that cannot be read gives a report with this one error, no pages and no records.
  if (!read.ok) {
    IndexReport report;
    report.errors.push_back("nicht lesbar: " + path + " (" + read.why + ")");
    return report;
  }
  return CheckIndexBytes(std::move(bytes));
}

IndexReport CheckIndexBytes(std::string bytes) {
  IndexReport report;
  Checker(std::move(bytes), &report).Run();
  return report;
}

}  // namespace idxcheck

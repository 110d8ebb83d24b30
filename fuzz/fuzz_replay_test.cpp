// Replays the committed corpus of every fuzz target: each file is fed to its
// target once, as the fuzzer did when it kept the file. A target that finds
// a fault ends the process (see fuzz_support.h), which fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using Target = int (*)(const uint8_t*, size_t);

size_t Replay(const std::string& name, Target target) {
  size_t files = 0;
  std::filesystem::path folder = std::filesystem::path(QEL_FUZZ_CORPUS_DIR) / name;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    target(bytes.data(), bytes.size());
    ++files;
  }
  return files;
}

TEST(FuzzReplay, IndexOpen) { EXPECT_GT(Replay("fuzz_index_open", fuzz_index_open), 0u); }
TEST(FuzzReplay, DefinitionFile) { EXPECT_GT(Replay("fuzz_def_file", fuzz_def_file), 0u); }
TEST(FuzzReplay, DataFile) { EXPECT_GT(Replay("fuzz_data_file", fuzz_data_file), 0u); }
TEST(FuzzReplay, IndexJournal) { EXPECT_GT(Replay("fuzz_index_journal", fuzz_index_journal), 0u); }
TEST(FuzzReplay, DbhHeader) { EXPECT_GT(Replay("fuzz_dbh_header", fuzz_dbh_header), 0u); }
TEST(FuzzReplay, FilterText) { EXPECT_GT(Replay("fuzz_filter_text", fuzz_filter_text), 0u); }
TEST(FuzzReplay, CheckList) { EXPECT_GT(Replay("fuzz_check_list", fuzz_check_list), 0u); }
TEST(FuzzReplay, MenuDescription) { EXPECT_GT(Replay("fuzz_menu_description", fuzz_menu_description), 0u); }
TEST(FuzzReplay, PkExplode) { EXPECT_GT(Replay("fuzz_pk_explode", fuzz_pk_explode), 0u); }
TEST(FuzzReplay, RecordExpand) { EXPECT_GT(Replay("fuzz_record_expand", fuzz_record_expand), 0u); }
TEST(FuzzReplay, UpdateJournal) { EXPECT_GT(Replay("fuzz_update_journal", fuzz_update_journal), 0u); }
TEST(FuzzReplay, ReplacementNote) { EXPECT_GT(Replay("fuzz_replacement_note", fuzz_replacement_note), 0u); }

}  // namespace

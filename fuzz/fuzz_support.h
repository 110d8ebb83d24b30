// Shared pieces of the fuzz targets: the surroundings every target runs in
// (a platform root and a folder of its own, the engine silent), writing the
// input as a file, and the check that turns a broken promise into a crash
// the fuzzer (or the corpus replay test) reports.
//
// A target is a function `int fuzz_<name>(const uint8_t* data, size_t size)`
// in targets/fuzz_<name>.cpp; fuzz_main.cpp makes a libFuzzer program of it,
// fuzz_replay_test.cpp feeds it every file of corpus/fuzz_<name>/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qelfuzz {

// Prepares the process once: a platform root and a work folder of its own
// (in /dev/shm when it exists), the engine's message boxes and log off.
void Setup();

// The work folder (ends without a separator).
const std::string& WorkFolder();

// Writes the bytes as the file `name` in the work folder; answers its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Removes an input file (or one the engine made from it) together with the
// machine-wide objects that carry its scope (an index file's generation
// mark), which would otherwise outlive it: each input is a new file.
void RemoveInput(const std::string& path);

// Ends the process with a message when `ok` is false: a found fault.
void Check(bool ok, const char* what);

// Runs one engine call of the task on a file made from the input: a refusal
// (EVornixs) is an allowed answer, and the task's work error is taken so the
// next call starts clean.
void EngineStep(int32_t task, const std::function<void()>& body);

}  // namespace qelfuzz

// The targets (declared here so the replay test can call them all).
int fuzz_index_open(const uint8_t* data, size_t size);
int fuzz_def_file(const uint8_t* data, size_t size);
int fuzz_data_file(const uint8_t* data, size_t size);
int fuzz_index_journal(const uint8_t* data, size_t size);
int fuzz_dbh_header(const uint8_t* data, size_t size);
int fuzz_filter_text(const uint8_t* data, size_t size);
// The menu's check list reader and description parser.
int fuzz_check_list(const uint8_t* data, size_t size);
int fuzz_menu_description(const uint8_t* data, size_t size);
int fuzz_pk_explode(const uint8_t* data, size_t size);
int fuzz_record_expand(const uint8_t* data, size_t size);
// The update journal's reader and the recovery that acts on it.
int fuzz_update_journal(const uint8_t* data, size_t size);
// The patcher's replacement-note reader.
int fuzz_replacement_note(const uint8_t* data, size_t size);

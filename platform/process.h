// Starting programs (CreateProcess, ShellExecute), waiting for them, and the
// running program's own argument vector.
//
// A program is started with posix_spawn and an argument vector: no shell
// ever sees the arguments, so a blank, a quote or a ";" in an argument is
// just a character of it. Program file names keep the system's Windows names
// and are mapped (platform/module.h: "TOLVANE.EXE" -> "Tolvane"). A started
// program inherits the environment and nothing else: every descriptor of this
// layer is opened close-on-exec.
//
// "Shell open" of a file that is not a program hands it to xdg-open (the
// desktop's default application) when that tool is installed; without it the
// open fails with error 1155 (no application is associated).
//
// Every function that fails sets the thread's last error: 2 for a missing
// program, 5 for a file that may not be run, 193 for a file that is not a
// program, 87 for invalid arguments, 258 for a wait that timed out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A started process: its id; 0 is none.
using ProcessId = int32_t;

constexpr uint32_t kErrorNoAssociation = 1155;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kStillActive = 259;

// Starts the program (Windows or native path; the file name is mapped) with
// the arguments (argv[1...]; argv[0] is the program's path) in the working
// folder ("" keeps the current one). Does not wait.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder, ProcessId* process);

// Runs the program (as StartProcess, in the current folder) with its standard
// input from /dev/null and its standard output into a pipe, and waits up to
// timeout_ms (scaled clock; kInfinite waits for good) for it to end. On
// success *output holds what it wrote to standard output (the first MiB) and
// *exit_code its exit code. A program that has not ended in time (with its
// output closed) is killed, and the call fails with 258.
bool RunProcessForOutput(const std::string& program, const std::vector<std::string>& arguments,
                         uint32_t timeout_ms, std::string* output, uint32_t* exit_code);

// Waits up to timeout_ms (scaled clock; kInfinite waits for good) for the
// process to end. On success *exit_code holds its exit code (128 + the
// signal number when a signal ended it) and the process is gone; after a
// time-out (258) it may be waited for again.
bool WaitForProcess(ProcessId process, uint32_t timeout_ms, uint32_t* exit_code);

// TerminateProcess: ends the process at once (it cannot clean up); it must
// still be waited for or released.
bool TerminateProcess(ProcessId process);

// Gives up the handle of a process that nobody will wait for; it is reaped
// when it ends, so that no finished child is left behind.
void ReleaseProcess(ProcessId process);

// ShellExecute with the default verb: a program is started (StartProcess,
// the parameter text split by SplitParameters); any other existing file is
// opened with xdg-open. Answers the process started (the program, or
// xdg-open).
bool ShellOpen(const std::string& file, const std::string& parameters, const std::string& working_folder,
               ProcessId* process);

// Splits a parameter text into arguments by the system's command-line rules:
// blanks (only the blank) separate words; a word that starts with a double or
// single quote runs to the matching quote, which is dropped, a doubled quote
// inside standing for one (quotes inside an unquoted word are ordinary); "="
// is a mark of its own, so that name = value and name="a b" both give one
// argument "name=value" / "name=a b". An empty quoted word at the end is
// dropped.
std::vector<std::string> SplitParameters(const std::string& parameters);

// Whether the process is running: it exists and has not ended (a child that
// ended and was not waited for yet counts as ended). Answers false for 0 and
// negative ids.
bool ProcessIsRunning(ProcessId process);

// The full path of the process's program file (native, from
// /proc/<id>/exe). False with the last error 87 when no such process runs, 5
// when its program may not be read (another user's process).
bool ProcessFullName(ProcessId process, std::string* full_name);

// The ids of every process of the system (/proc), ascending.
std::vector<ProcessId> ProcessIds();

// The lowest id of a running process whose program file is the given one
// (Windows or native path, the file name mapped as StartProcess maps it),
// compared without regard to case; 0 with the last error 87 when none runs.
ProcessId ProcessIdByFullName(const std::string& full_name);

// A program file fetched from a server comes without execute permission.
// When the file (not a link) lies directly in the folder (Windows or native
// path; links in the folder's path are followed) and begins as a program of
// this platform (an ELF file or a "#!" script), its owner may execute it
// afterwards; others gain nothing. Answers whether the owner may now execute
// it; false (2 missing, 5 not in the folder or not changeable, 193 no
// program) otherwise, the file unchanged.
bool AllowOwnerToRun(const std::string& path, const std::string& folder);

// The running program's arguments as it was started (argv; [0] is the path
// it was started by). Read from /proc/self/cmdline, UTF-8.
std::vector<std::string> ProgramArguments();

}  // namespace platform

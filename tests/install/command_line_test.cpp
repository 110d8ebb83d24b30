// The command lines of the project's own tools: "--help" prints the German
// usage ("Aufruf: ...") and ends with 0 before doing anything; an option the
// tool does not know ends with 2 and names it. And every manual page in
// docs/man renders without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport/other_user.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Tool {
  std::string name;
  std::string path;
};

const std::vector<Tool>& Tools() {
  static const std::vector<Tool> tools = {
      {"install-site", QEL_SOURCE_DIR "/scripts/install-site"},
      {"install-deps", QEL_SOURCE_DIR "/scripts/install-deps"},
      {"run-demo", QEL_SOURCE_DIR "/scripts/run-demo"},
      {"run-patch-demo", QEL_SOURCE_DIR "/scripts/run-patch-demo"},
      {"run-bench", QEL_SOURCE_DIR "/scripts/run-bench"},
      {"run-fuzz", QEL_SOURCE_DIR "/scripts/run-fuzz"},
      {"IdxCheck", QEL_BUILD_DIR "/program/IdxCheck"},
      {"tarnwick-call", QEL_BUILD_DIR "/installer/tarnwick-call"},
  };
  return tools;
}

// The package tools install-deps would call, each leaving a mark when
// called: --help and a wrong option must call none of them.
std::string FakePackageTools(const qeltest::ScratchFolder& scratch) {
  const std::string bin = scratch.file("bin");
  fs::create_directory(bin);
  for (const char* tool : {"apt-get", "dpkg-query", "sudo"}) {
    const std::string path = bin + "/" + tool;
    qeltest::WriteFileBytes(path, std::string("#!/bin/sh\necho ") + tool + " >>" + qeltest::ShellQuote(scratch.file("called")) +
                                      "\nexit 1\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  return bin;
}

TEST(OwnTools, HelpPrintsTheGermanUsageAndAWrongOptionEndsWithTwo) {
  qeltest::ScratchFolder scratch;
  const std::string bin = FakePackageTools(scratch);
  for (const Tool& tool : Tools()) {
    SCOPED_TRACE(tool.name);
    const std::string env = "PATH=" + qeltest::ShellQuote(bin) + ":$PATH ";
    for (const char* help : {"--help", "-h"}) {
      const qeltest::ShellOutcome run = qeltest::RunShell(env + qeltest::ShellCommand({tool.path, help}) + " 2>&1");
      EXPECT_EQ(run.exit_code, 0) << help << "\n" << run.output;
      EXPECT_EQ(run.output.rfind("Aufruf: " + tool.name, 0), 0u) << help << "\n" << run.output;
      EXPECT_NE(run.output.find("Exit-Code"), std::string::npos) << run.output;
    }
    const qeltest::ShellOutcome wrong =
        qeltest::RunShell(env + qeltest::ShellCommand({tool.path, "--gibt-es-nicht"}) + " 2>&1");
    EXPECT_EQ(wrong.exit_code, 2) << wrong.output;
    EXPECT_NE(wrong.output.find(tool.name + ": unbekannte Option --gibt-es-nicht"), std::string::npos) << wrong.output;
    EXPECT_NE(wrong.output.find(tool.name + " --help"), std::string::npos) << "says where the help is\n" << wrong.output;
  }
  EXPECT_FALSE(fs::exists(scratch.file("called"))) << qeltest::ReadFileBytes(scratch.file("called"));
}

// A missing value and a missing argument are usage errors too.
TEST(OwnTools, AMissingValueOrArgumentEndsWithTwo) {
  const std::vector<std::vector<std::string>> calls = {
      {QEL_SOURCE_DIR "/scripts/install-site", "--prefix"},
      {QEL_SOURCE_DIR "/scripts/install-site", "--tariff-year", "2024x"},
      {QEL_BUILD_DIR "/program/IdxCheck"},
      {QEL_BUILD_DIR "/installer/tarnwick-call"},
      {QEL_BUILD_DIR "/installer/tarnwick-call", "libTarnwick.so"},
  };
  for (const std::vector<std::string>& call : calls) {
    const qeltest::ShellOutcome run = qeltest::RunShell(qeltest::ShellCommand(call) + " 2>&1 </dev/null");
    EXPECT_EQ(run.exit_code, 2) << qeltest::ShellCommand(call) << "\n" << run.output;
    EXPECT_NE(run.output.find("--help"), std::string::npos) << run.output;
  }
}

// Each page: man renders it (through preconv and groff, as an administrator
// reads it) with warnings on and none given, under its NAME heading.
TEST(OwnTools, EveryManualPageRendersWithoutWarnings) {
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(QEL_SOURCE_DIR "/docs/man")) {
    const std::string page = entry.path().string();
    if (entry.path().extension() != ".1" && entry.path().extension() != ".8") continue;
    ++pages;
    const qeltest::ShellOutcome warnings = qeltest::RunShell(
        "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + qeltest::ShellQuote(page) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.exit_code, 0) << page;
    EXPECT_EQ(warnings.output, "") << page;
    const qeltest::ShellOutcome text =
        qeltest::RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + qeltest::ShellQuote(page) + " 2>/dev/null");
    EXPECT_NE(text.output.find("NAME\n       " + entry.path().stem().string() + " "), std::string::npos)
        << page << "\n" << text.output;
  }
  EXPECT_EQ(pages, 5) << "install-site, IdxCheck, tarnwick-call, menu, Tolvane";
}

}  // namespace

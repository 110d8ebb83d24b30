// A stand-in for systemctl in the service tests (there is no systemd here):
// it records every call and plays states a test scripted.
//
// Everything lives in the folder named by QEL_FAKE_SYSTEMCTL_DIR:
//   calls               one line per call: the arguments after argv[0],
//                       separated by one blank
//   <unit>.state        the states "show" answers, one line each:
//                       "<LoadState> <ActiveState>"; each call takes the
//                       first line, the last one stays; missing: "not-found
//                       inactive", as systemd answers for an unknown unit
//   <unit>.on-start     (and .on-stop) becomes <unit>.state when the command
//   <unit>.on-stop      is called
//   <unit>.exit-<cmd>   the exit code of that command for the unit (a number)
//   exit-<cmd>          the exit code of a command without unit
//                       (daemon-reload, enable, show, ...); "show" that
//                       fails writes nothing
// Options ("--no-block", "-p" with its value, "--value") are recorded and
// otherwise ignored. Exit code 0 unless a file above says otherwise.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The exit code a file names, or fallback when there is none.
int ExitCodeOf(const std::string& name, int fallback) {
  const fs::path file = g_dir / name;
  if (!fs::exists(file)) return fallback;
  return std::atoi(ReadText(file).c_str());
}

// The next scripted state of the unit ("not-found inactive" without script).
std::string NextState(const std::string& unit) {
  const fs::path file = g_dir / (unit + ".state");
  if (!fs::exists(file)) return "not-found inactive";
  std::vector<std::string> lines;
  std::istringstream in(ReadText(file));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  if (lines.empty()) return "not-found inactive";
  const std::string first = lines.front();
  if (lines.size() > 1) {
    std::string rest;
    for (size_t i = 1; i < lines.size(); ++i) rest += lines[i] + "\n";
    WriteText(file, rest);
  }
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("QEL_FAKE_SYSTEMCTL_DIR");
  if (dir == nullptr) return 2;
  g_dir = dir;
  std::string line;
  std::string command;
  std::vector<std::string> units;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    line += (i > 1 ? " " : "") + arg;
    if (arg == "-p") {
      if (i + 1 < argc) line += std::string(" ") + argv[++i];
    } else if (arg.rfind("-", 0) == 0) {
      // an option
    } else if (command.empty()) {
      command = arg;
    } else {
      units.push_back(arg);
    }
  }
  std::ofstream(g_dir / "calls", std::ios::app) << line << "\n";

  if (units.empty()) return ExitCodeOf("exit-" + command, 0);
  int code = 0;
  for (const std::string& unit : units) {
    if (command == "show") {
      code = ExitCodeOf("exit-show", 0);
      if (code != 0) return code;
      const std::string state = NextState(unit);
      const size_t blank = state.find(' ');
      std::cout << "LoadState=" << state.substr(0, blank) << "\n"
                << "ActiveState=" << (blank == std::string::npos ? "" : state.substr(blank + 1)) << "\n";
      continue;
    }
    const fs::path next = g_dir / (unit + ".on-" + command);
    if (fs::exists(next)) WriteText(g_dir / (unit + ".state"), ReadText(next));
    code = ExitCodeOf(unit + ".exit-" + command, ExitCodeOf("exit-" + command, 0));
  }
  return code;
}

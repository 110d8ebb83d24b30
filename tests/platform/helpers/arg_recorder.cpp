// Second process of the process tests: records how it was started.
//
// Writes to the file named by QEL_RECORD_FILE its working folder and then
// each argument after argv[0], every one followed by a zero byte, and ends
// with the exit code given by QEL_RECORD_EXIT (default 0). The file appears
// whole (written aside, then renamed), so a test that cannot wait for the
// process may wait for the file.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("QEL_RECORD_FILE");
  if (out == nullptr) return 2;
  const std::string aside = std::string(out) + ".part";
  std::ofstream file(aside, std::ios::binary | std::ios::trunc);
  char cwd[PATH_MAX] = {0};
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  file << cwd << '\0';
  for (int i = 1; i < argc; ++i) file << argv[i] << '\0';
  file.close();
  if (std::rename(aside.c_str(), out) != 0) return 2;
  const char* code = std::getenv("QEL_RECORD_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}

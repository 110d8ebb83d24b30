// Stands in for the log viewer: writes its arguments, one a line, into the
// file named by the environment variable SCRIBO_ARGV_FILE (first into a
// temporary name, then renamed, so the test never reads half a file).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("SCRIBO_ARGV_FILE");
  if (target == nullptr) return 2;
  std::string temp = std::string(target) + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename(temp.c_str(), target) == 0 ? 0 : 4;
}

#include "tests/testsupport/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qeltest {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/qeltest-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

ScopedPlatformRoot::ScopedPlatformRoot() {
  const char* old = std::getenv("QEL_PLATFORM_ROOT");
  if (old != nullptr) {
    had_old_ = true;
    old_ = old;
  }
  setenv("QEL_PLATFORM_ROOT", dir_.path().c_str(), 1);
}

ScopedPlatformRoot::~ScopedPlatformRoot() {
  if (had_old_) setenv("QEL_PLATFORM_ROOT", old_.c_str(), 1);
  else unsetenv("QEL_PLATFORM_ROOT");
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qeltest

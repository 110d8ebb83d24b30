// A data loader for the check tests: the program folder's files are served
// from a separate source folder, and every relative name asked for is
// logged, so a test sees what was fetched and how often.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "menu/loader/DataLoader.h"

namespace menutest {

class ScopedCountingLoader {
 public:
  // Options for progDir; the loader serves "\NAME" from sourceDir\NAME.
  ScopedCountingLoader(const std::string& progDir, const std::string& sourceDir);
  ~ScopedCountingLoader();
  ScopedCountingLoader(const ScopedCountingLoader&) = delete;
  ScopedCountingLoader& operator=(const ScopedCountingLoader&) = delete;

  // The relative names fetched, in order.
  const std::vector<String>& fetched() const { return *log_; }
  // How often the name was fetched.
  int Count(const String& relativeName) const;

 private:
  std::shared_ptr<std::vector<String>> log_ = std::make_shared<std::vector<String>>();
};

}  // namespace menutest

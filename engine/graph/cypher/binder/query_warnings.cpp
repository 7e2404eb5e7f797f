#include "engine/graph/cypher/binder/query_warnings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tarnel::engine::cypher {

void announce_warning(std::string_view text) {
  // A failed write loses only the announcement; the warning itself is kept by the caller.
  std::string line = "warning: ";
  line.append(text);
  line.push_back('\n');
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fflush(stderr);
}

void WarningList::add(std::string text, bool announce) {
  std::lock_guard lock(mutex_);
  if (std::find(texts_.begin(), texts_.end(), text) != texts_.end()) return;
  if (announce) announce_warning(text);
  texts_.push_back(std::move(text));
}

std::vector<std::string> WarningList::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(texts_, {});
}

}  // namespace tarnel::engine::cypher

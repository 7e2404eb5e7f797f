#pragma once
// The warnings of a query: what the lint finds before the run and what the run meets. The list
// keeps each text once, by its exact bytes, in order of first occurrence. A warning added with
// announcement is written to standard error as the line "warning: {}" when it is new; a repeated
// text is neither stored nor printed again. Warnings folded back from a finished sub-run are added
// silently: they were announced when the sub-run first met them.
//
// Thread safety: every member may be called from any worker of the run; the list is behind its
// own mutex.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::engine::cypher {

// Writes the line "warning: {text}" to standard error.
void announce_warning(std::string_view text);

class WarningList {
 public:
  // Adds `text` unless present; a new text is also written to standard error when `announce`.
  void add(std::string text, bool announce);
  // The whole list; leaves it empty.
  [[nodiscard]] std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;  // guarded by mutex_
};

}  // namespace tarnel::engine::cypher

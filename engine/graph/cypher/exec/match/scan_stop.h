#pragma once
// The stop test of a node scan: before every node a counter is tested, and at the first node and
// every 4,096th after it the deadline is read, then the cancel flag. The clock is never read in
// between, so a scan that checks costs one mask test per node.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/deadline.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher {

inline constexpr char kNodeScanTimedOut[] =
    "Query timed out during node scan. Hint: add an index on a predicate property (create_index), "
    "anchor with MATCH (n {id: ...}), or raise timeout_ms.";

class ScanStop {
 public:
  ScanStop(Deadline deadline, std::optional<CancelFlag> cancel)
      : deadline_(deadline), cancel_(std::move(cancel)) {}

  // The error of a scan that must stop before the node with this position, else none.
  [[nodiscard]] std::optional<std::string> poll(std::uint64_t position) const {
    if (!is_stop_check_point(position)) return std::nullopt;
    return stop_condition_error(deadline_, cancel_, kNodeScanTimedOut);
  }

 private:
  Deadline deadline_;
  std::optional<CancelFlag> cancel_;
};

}  // namespace tarnel::engine::cypher

#pragma once
// How a CALL algorithm reports that it stopped: one text for a passed deadline and for a set
// cancel flag alike, never a partial result. The stop test itself is `deadline_expired`
// (engine/base/call_deadline.h); each algorithm runs it at its own fixed strides.

#include <cstdint>
#include <string>

namespace tarnel::engine::algorithms {

inline constexpr char kCallTimeoutText[] =
    "CALL procedure timed out. To extend the deadline, pass timeout_ms=N in Python or in the MCP "
    "cypher_query tool, or --timeout-ms N on the CLI; 0 means no deadline. Scope to a subgraph "
    "with {node_type: '...', where: '...'} to run on fewer nodes.";

[[nodiscard]] inline std::string call_timeout_error() { return kCallTimeoutText; }

// The stride of the stop test in a scan over every edge of the graph.
inline constexpr std::uint64_t kEdgeScanStride = std::uint64_t{1} << 20;

}  // namespace tarnel::engine::algorithms

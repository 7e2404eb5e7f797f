#pragma once
// The state of a bidirectional breadth-first shortest-path search and its one visit step.
//
// The search grows one frontier from the source and one from the target. Each side keeps the
// nodes it reached (with the parent it came from and its depth) and its queue. A visit records a
// node on one side and checks the other side at once, so the search stops growing as soon as the
// frontiers meet; after that every visit is a no-op.
//
// An optional filter names the node types allowed as intermediate nodes; the source and the
// target always pass, so an empty filter lets only the two endpoints in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"

namespace tarnel::engine {

struct DirGraph;

struct VisitedStep {
  std::uint32_t parent = 0;
  std::uint32_t depth = 0;
};

// Node indexes are spread with the interner's multiply-and-rotate table hash.
struct NodeIndexHash {
  std::size_t operator()(std::uint32_t node) const noexcept {
    return static_cast<std::size_t>(interned_key_table_hash(node));
  }
};

struct SearchSide {
  std::unordered_map<std::uint32_t, VisitedStep, NodeIndexHash> visited;
  std::vector<std::uint32_t> queue;
};

enum class SearchSideId : std::uint8_t { FromSource = 0, FromTarget = 1 };

using NodeTypeNameFilter = std::set<std::string, std::less<>>;

struct BidirectionalSearch {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::optional<NodeTypeNameFilter> type_filter;  // absent: every node passes
  std::array<SearchSide, 2> sides;                // indexed by `SearchSideId`
  bool found = false;
  std::uint32_t meeting_node = 0;
  std::uint32_t path_length = 0;
};

// Visits `node` on `side`, reached from `parent`, whose depth is `depth`: the node is recorded
// at depth + 1 and queued, unless the search has already met, the side has already seen it, or
// the filter rejects it (a node without a record is rejected whenever a filter is given). A node
// the other side has reached at depth e ends the search with length e + depth + 1. A node type
// key the interner does not know marks a damaged graph: the interner's `Internal` error.
[[nodiscard]] Status<EngineError> visit_with_type_filter(BidirectionalSearch& search,
                                                         const DirGraph& graph, SearchSideId side,
                                                         std::uint32_t node, std::uint32_t parent,
                                                         std::uint32_t depth);

}  // namespace tarnel::engine

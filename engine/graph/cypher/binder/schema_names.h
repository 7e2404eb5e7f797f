#pragma once
// What a graph knows of the node labels a query names: whether a label names nodes at all, and
// whether the graph knows any node type. The pattern lint and the strict node-type validation draw
// both lines the same way.
//
// Pure reads of a shared graph; any thread may call them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// A label is known when the node type metadata has it as a key, the type index contains it, or
// (on a graph with secondary labels) it is a secondary label. Tested in that order.
[[nodiscard]] bool node_label_known(const DirGraph& graph, std::string_view label);

// Candidate names in the order they are tried: the leading name when there is one, the first list,
// the second list when there is one, then the final list. Borrows its names.
struct CandidateNames {
  std::optional<std::string_view> leading;
  std::span<const std::string> first;
  const std::vector<std::string>* second = nullptr;
  std::span<const std::string> last;
};

// A copy of the first candidate the graph knows as a label (`node_label_known`), or none; the
// walk stops there.
[[nodiscard]] std::optional<std::string> first_known_name(const CandidateNames& candidates,
                                                          const DirGraph& graph);

// Whether the graph knows at least one node type: its node type metadata is not empty or its
// type index names a type.
[[nodiscard]] bool graph_knows_node_types(const DirGraph& graph);

}  // namespace tarnel::engine::cypher

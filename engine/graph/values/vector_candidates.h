#pragma once
// The candidate nodes of a vector retrieval, resolved by name against an embedding store.
//
// The entries line up with the store's slots: entry k stands for slot k, and the first entry is
// the start node. Each later entry holds (name, node index) pairs; the node taken for the entry
// is that of its first pair with the retrieval's entry name. While the entries follow the store's
// own order (aligned mode) a node is taken as it is; the first entry that leaves that order, and
// every one after it, must name a node of the given node type that the store holds.
//
// Any mismatch (a missing pair, a node of another type or outside the store, a node taken twice,
// a type key without a name) means the entries do not describe candidates of this store: the
// answer is none. Resolution never fails otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/graph/indexes/embedding_store.h"

namespace tarnel::engine {

struct DirGraph;

using CandidateEntry = std::vector<std::pair<std::string, std::uint32_t>>;

struct VectorCandidates {
  std::unordered_map<std::uint32_t, std::uint32_t> positions;  // node index → entry position
  bool aligned = false;  // every entry matched the store's own order
};

[[nodiscard]] std::optional<VectorCandidates> resolve_vector_candidates(
    const DirGraph& graph, std::string_view entry_name, std::string_view node_type_name,
    const EmbeddingStore& store, std::uint32_t start_node,
    const std::vector<CandidateEntry>& entries);

}  // namespace tarnel::engine

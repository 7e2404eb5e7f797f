#pragma once
// Testing candidate nodes against a node pattern's property conditions and extra labels.
//
// A node satisfies a condition as property_filter.h tests it, after the property
// name is mapped through the node type's declared id and title fields. Row-dependent conditions
// (`EqualsVar`, `EqualsNodeProp`) hold for nothing: callers bind them to plain values first
// (row_conditions.h).
//
// Thread safety: reads of a shared graph; a large `parallel_node_scan` runs chunks on the query
// pool.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/scan_context.h"

namespace tarnel::engine::cypher {

// A scan runs in parallel from this many candidates; from the lower count when it has property
// conditions that the first candidate's type cannot test from its columns.
inline constexpr std::size_t kNodeScanThreshold = 20'000;
inline constexpr std::size_t kNodeScanThresholdGeneral = 5'000;

// Whether the node exists, has a type the graph names, and satisfies every condition; labels are
// not tested. An error is an internal error of the property read.
[[nodiscard]] Result<bool, std::string> node_matches_pattern(const ScanContext& context,
                                                             std::uint32_t node,
                                                             const PropertyConditions& conditions);

// Whether `parallel_node_scan` splits these candidates into chunks on the query pool: only with the
// context's parallel switch on, on a graph that is not disk-backed, and from the threshold on.
[[nodiscard]] bool node_scan_goes_parallel(const ScanContext& context,
                                           std::span<const std::uint32_t> candidates,
                                           const PropertyConditions* conditions);

// The candidates that exist, carry every extra label and satisfy every condition (none given: no
// property test), in candidate order; with conditions, a node whose type the graph does not name
// never matches. A node is tested on its type's columns when they decide every condition, else
// condition by condition with the names resolved once per run of candidates of one type. A large
// list runs as chunks of ceil(n / (4 x workers)) candidates in one parallel region, a small one on
// the calling thread, with the same result. Fails only with the node scan's time-out or
// cancellation text, checked before the first candidate of the list (or of each chunk) and every
// 4,096 after it; never with a partial list.
[[nodiscard]] Result<std::vector<std::uint32_t>, std::string> parallel_node_scan(
    const ScanContext& context, std::span<const std::uint32_t> candidates,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels);

// The chunked scan of `parallel_node_scan` with a given chunk size (at least 1): the candidates
// cut into ceil(n / chunk_size) consecutive chunks, run in one parallel region on the query pool,
// their matches appended in chunk order. The first failure is the result; no chunk list survives
// it. An empty list runs no chunk.
[[nodiscard]] Result<std::vector<std::uint32_t>, std::string> par_scan_node_chunks(
    const ScanContext& context, std::span<const std::uint32_t> candidates, std::size_t chunk_size,
    const PropertyConditions* conditions, std::span<const InternedKey> extra_labels);

}  // namespace tarnel::engine::cypher

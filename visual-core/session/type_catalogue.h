#pragma once
// The type catalogue: the type-level picture of an opened graph that the viewer shows first. One
// point per node type (its member count and capability badges), one link per (source type,
// relationship type, target type) that occurs in the graph, the graph's totals, and a detail tier
// telling the client how much of that picture is drawable.
//
// It is built once when a session is constructed (and again on a fresh slot table when a bookmark
// restore rebuilds the slot space), kept read-only in the session and sent to every client as the
// meta-graph. Building it also gives each shown type a slot (0 to n - 1 in catalogue order), one
// meta edge per shown type pair in the slot table, and the first positions of those slots.
//
// The picture stays small however large the graph: at most 50 node types in the "top-types" tier
// and none in "summary", at most 4000 type pairs, and an estimated 512 KiB per list in every tier
// (96 bytes plus the name for a type, 64 bytes plus the name for a pair; a single entry is always
// kept, however long its name). The engine's own record types `TarnelRecipe` and `TarnelSkill` are
// never shown and their members are not counted.
//
// Thread safety: built on the constructing thread; read concurrently without a lock afterwards.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/protocol/message_type.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

inline constexpr std::size_t kMetaGraphTopTypes = 50;
inline constexpr std::size_t kMetaGraphMaxPairs = 4000;
inline constexpr std::uint64_t kMetaGraphListBudget = 524'288;

struct MetaGraphNode {
  std::uint32_t slot = 0;
  std::string name;
  // Members in the type index, saturated at the largest u32.
  std::uint32_t count = 0;
  // A subset of "ts", "geo", "loc", "vec", in that order.
  std::vector<std::string> capabilities;
  // The type has a parent type in the graph's type hierarchy.
  bool supporting = false;

  friend bool operator==(const MetaGraphNode&, const MetaGraphNode&) = default;
};

struct MetaGraphEdge {
  std::uint32_t source_slot = 0;
  std::uint32_t target_slot = 0;
  // The relationship type.
  std::string name;
  // Relationships of that type from the source type to the target type, saturated.
  std::uint32_t count = 0;

  friend bool operator==(const MetaGraphEdge&, const MetaGraphEdge&) = default;
};

// The JSON part of the meta-graph message, fields in wire order.
struct MetaGraphMeta {
  std::uint32_t protocol_version = kProtocolVersion;
  DetailTier tier = DetailTier::Full;
  MetaGraphStats stats;
  std::vector<MetaGraphNode> nodes;
  std::vector<MetaGraphEdge> edges;
  // returned: entries in `nodes`; total: types listed before any cut.
  BoundInfo node_bound;
  // returned: entries in `edges`; total: pairs between shown types before any cut.
  BoundInfo edge_bound;

  friend bool operator==(const MetaGraphMeta&, const MetaGraphMeta&) = default;
};

struct TypeCatalogue {
  MetaGraphMeta meta;
  // x0, y0, x1, y1, ...: the first position of type slot 0, 1, ... (spiral_positions.h).
  std::vector<float> points;
  // s0, t0, s1, t1, ...: the slots of each entry of `meta.edges`, in order, as floats.
  std::vector<float> links;

  friend bool operator==(const TypeCatalogue&, const TypeCatalogue&) = default;
};

// The tier of a graph with `core_types` user node types (neither internal nor supporting):
// below 16 "full", up to 200 "compact", up to 5000 "top-types", beyond that "summary".
[[nodiscard]] DetailTier detail_tier_for(std::uint64_t core_types);

// Builds the catalogue of `graph` and fills `slots` (which must hold no slots yet) with its type
// slots and meta edges. Fails only on a broken invariant of the graph or the table: a type key the
// interner cannot name while the type connectivity is built ("InternedKey {} not found in
// StringInterner ({} entries)"), or an exhausted slot space.
[[nodiscard]] std::expected<TypeCatalogue, CoreError> type_catalogue_build(
    const engine::DirGraph& graph, SlotTable& slots);

}  // namespace tarnel::visual

#pragma once
// The topology section of a single-file container: nodes and edges with stable slot indexes.
//
// One value of the compact encoding: the present nodes in slot order (id `Value`, title `Value`,
// node type name, properties as (name, `Value`) pairs), the vacant node positions (strictly
// increasing u32 varints), the direction (variant 1, directed; variant 0 is refused), and the
// edge slots (an option tag each; a present edge is source slot, target slot, connection type
// name, properties). Names are interned through the thread's active interner.
//
// The slots are rebuilt exactly: vacant node and edge slots stay vacant at their positions and
// form free lists headed by the highest vacant slot; present edges are linked in ascending slot
// order, so each node lists its edges from the highest slot down.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {

class PayloadInflow;

// The largest node or edge slot count (u32::MAX marks the absence of a slot).
inline constexpr std::uint64_t kMaxTopologySlots = 4'294'967'294;

// What a container load tells the topology decoder beyond the bytes.
struct TopologyDecodeHints {
  // The node types whose records the load columnarises with a non-empty store when it succeeds,
  // which replaces their own id, title and properties by placeholders: nodes of these types are
  // decoded and checked as every other (every name met is interned), but keep Null for id and
  // title and an empty property map, so the load never holds what it would drop.
  std::span<const InternedKey> column_types;
  // The payload the reader reads, when nothing reads it after the decode: the pages the decoder
  // has read are given back to the system as it goes (`release_read_pages`). Ignored unless the
  // reader starts at its first byte and ends at its last.
  std::span<const std::uint8_t> spent_payload;
};

// Decodes the topology value. Every structural fault (direction 0, a vacant position out of
// order or out of range, an endpoint outside the node slots or on a vacant slot, too many slots)
// is a decode failure of kind Custom.
[[nodiscard]] codec::CompactResult<StableGraph> decode_topology_compact(
    codec::CompactReader& reader, const TopologyDecodeHints& hints = {});

// The topology decoded side by side on the load arena: a quick walk finds where each run of
// `run_records` edge slots, or of `node_run_records` nodes (`run_records` when 0: a node weighs
// several edge slots, so its runs may be shorter), starts, the runs decode at once straight into
// the slot arrays, and the names they met are interned in the order the stream has them, so a
// success is exactly what `decode_topology_compact` makes of the payload. None, with the reader
// where it was, when any part fails or the topology is a single run: the payload is then for
// `decode_topology_compact` to decode, which meets its fault in stream order, unless `spent`
// says that read pages of `hints.spent_payload` were already given back (in whole runs, in
// stream order, while the slots fill).
struct SideBySideTopology {
  std::optional<StableGraph> graph;
  bool spent = false;
};
[[nodiscard]] SideBySideTopology decode_topology_side_by_side(codec::CompactReader& reader,
                                                              const TopologyDecodeHints& hints,
                                                              std::size_t run_records,
                                                              std::size_t node_run_records = 0);

// The same decode of a payload still coming in: the walk follows `inflow`, and each run decodes
// as soon as the walk has passed it, while the rest of the payload comes in. The topology must
// fill the payload exactly; the payload's pages are given back as the runs before them are
// decoded (never ahead of what its producer still reads). None on any failure, as above. Once
// every run is decoded and the payload's stream is sound, `spent` (when given) is called before
// the slots are linked: nothing reads the payload after it.
[[nodiscard]] SideBySideTopology decode_topology_inflow(PayloadInflow& inflow,
                                                        std::span<const InternedKey> column_types,
                                                        std::size_t run_records,
                                                        const std::function<void()>& spent = {},
                                                        std::size_t node_run_records = 0);

// The head check of the topology's zstd stream (compact_head.h): output past a head in which the
// value ends or fails is counted, not kept. Names met while judging go to a scratch interner.
[[nodiscard]] codec::HeadCheck topology_head();

}  // namespace tarnel::engine

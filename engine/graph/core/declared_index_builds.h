#pragma once
// Building the declared property, composite and range indexes of a graph from its nodes, one
// index at a time, and serving them on first use for a graph whose tables stay pending.
//
// Two callers build through here: the rebuild after a load (io/index_rebuild.h), which installs
// the segments in the graph's tables while it holds the graph alone, and the lookups of
// index_lookups.h on a graph that carries an `IndexesOnUse` store (a disk-graph directory), which
// build each declared index the first time one is asked for and keep it in that store.
//
// Reading a node's value for an index: the stored name "id" reads the node's id, "title" its
// title, any other name the property stored under the name's key. A node without a value takes no
// part; `Null` is a value like any other. Node lists follow the type's node-list order.
//
// Thread safety: the builds read a shared graph. The on-use functions may run on many threads at
// once: the store's mutex is held while a build runs, so each index is built once and every caller
// gets the same segment.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/indexes/index_tables.h"

namespace tarnel::engine {

struct DirGraph;

// Where an index reads a node's value from, and the key of a stored property.
struct IndexValueRead {
  enum class Source : std::uint8_t { Id, Title, Property } source = Source::Property;
  InternedKey key;
};

// The read for a stored property name (as `resolve_index_property` or the canonical property name
// gives it) and its key.
[[nodiscard]] IndexValueRead index_value_read(std::string_view stored_name, InternedKey key);

// The node's value for an index; none when the node has none.
[[nodiscard]] std::optional<Value> read_index_value(const DirGraph& graph, std::uint32_t node,
                                                    const IndexValueRead& read);

// One segment over the type's nodes (an unknown or removed type gives an empty one). A composite
// segment skips the nodes whose every value is Null or missing (a missing value counts as Null).
[[nodiscard]] std::shared_ptr<const PropertyIndexSegment> build_property_segment(
    const DirGraph& graph, std::string_view node_type, const IndexValueRead& read);
[[nodiscard]] std::shared_ptr<const CompositeIndexSegment> build_composite_segment(
    const DirGraph& graph, std::string_view node_type, const std::vector<IndexValueRead>& reads);
[[nodiscard]] std::shared_ptr<const RangeIndexSegment> build_range_segment(
    const DirGraph& graph, std::string_view node_type, const IndexValueRead& read);

// The map from each value tuple to the first node of the type (in node-list order) holding it; a
// node with a missing or Null value takes no part.
[[nodiscard]] UniqueKeyMap build_unique_key_map(const DirGraph& graph, std::string_view node_type,
                                                const std::vector<IndexValueRead>& reads);

// Whether the graph builds its declared indexes on first use: its tables are pending and it
// carries an `IndexesOnUse` store.
[[nodiscard]] bool builds_indexes_on_use(const DirGraph& graph);

// Whether (type, property) is in the graph's declared property-index (range-index) key list.
[[nodiscard]] bool declares_property_index(const DirGraph& graph, std::string_view node_type,
                                           std::string_view property);
[[nodiscard]] bool declares_range_index(const DirGraph& graph, std::string_view node_type,
                                        std::string_view property);

// The declared index over the key, built now when it is not built yet; null when the graph does
// not build on use or the key is not declared. `composite` takes a key of the composite key list.
[[nodiscard]] std::shared_ptr<const PropertyIndexSegment> property_segment_on_use(
    const DirGraph& graph, std::string_view node_type, std::string_view property);
[[nodiscard]] std::shared_ptr<const CompositeIndexSegment> composite_segment_on_use(
    const DirGraph& graph, const PropertyListKey& key);
[[nodiscard]] std::shared_ptr<const RangeIndexSegment> range_segment_on_use(
    const DirGraph& graph, std::string_view node_type, std::string_view property);

}  // namespace tarnel::engine

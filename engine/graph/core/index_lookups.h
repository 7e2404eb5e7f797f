#pragma once
// Lookups over a graph's in-memory property, composite and range indexes (index_tables.h), and the
// name rules that tell a node scan which stored property can serve a condition.
//
// Every lookup answers none when no index serves the request, and a list (possibly empty) when an
// index does; none tells the caller to use a slower source, which is always correct. While
// `index_rebuild_pending` is set the tables are not built yet: a graph that builds its indexes on
// use (declared_index_builds.h) then serves every declared index, building it on its first lookup;
// any other graph serves nothing.
//
// Equality follows property conditions: an index is probed with every stored form the filter
// equality accepts for the value (index_probe_keys.h), so an index answers exactly what a walk
// over the type's nodes would keep. A value whose forms cannot be listed (a number of magnitude
// 2^53 or more, an infinity, a point, a duration, ...) gets none: the caller tests it on each
// candidate. Null and NaN equal nothing and get an empty list.
//
// The graph's embedding stores are found here too, by (node type name, store name).
//
// Thread safety: reads of a shared graph; the tables' segments are immutable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct DirGraph;
struct EmbeddingStore;

// "node_type", "label", "name" and "type": names a node answers without a stored property.
[[nodiscard]] bool is_pseudo_property(std::string_view name) noexcept;

// Whether an in-memory property index over exactly (type, property) is built.
[[nodiscard]] bool has_property_index(const DirGraph& graph, std::string_view node_type,
                                      std::string_view property);

// The stored property that has an in-memory index and stands for `property` on the type: none for
// a pseudo-property; `property` itself when indexed; for a canonical "id" ("title") the type's
// declared id (title) field, else "id" ("title") itself, whichever is indexed first.
[[nodiscard]] std::optional<std::string> resolve_stored_property_name(const DirGraph& graph,
                                                                      std::string_view node_type,
                                                                      std::string_view property);

// The nodes of the type whose `property` equals `value`, from the property index over the pair;
// each node once, first occurrence kept. None when no index serves the pair or the value's forms
// cannot be listed.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> index_lookup_for_predicate(
    const DirGraph& graph, std::string_view node_type, std::string_view property,
    const Value& value);

// The nodes whose `names` equal `values` (pairwise), from a composite index over exactly that set
// of names. Requires: `names` sorted; none when the counts differ, a name is a pseudo-property,
// some value's forms cannot be listed, or the forms would need too many probes.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> composite_index_lookup(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names,
    const std::vector<Value>& values);

struct RangeBound {
  Value value;
  bool inclusive = false;
};

// The nodes whose `property` lies within the bounds (an absent bound is open), from the range
// index over (type, property); values that do not compare with a bound are outside.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> range_index_lookup(
    const DirGraph& graph, std::string_view node_type, std::string_view property,
    const std::optional<RangeBound>& lower, const std::optional<RangeBound>& upper);

// The stored names to try for `property`, the property first, each once: for "id" also every
// declared id field; for "name", "title" or "label" also "title", "label", "name" and every
// declared title field. Declared fields come in name order of their types.
[[nodiscard]] std::vector<std::string> property_name_aliases(const DirGraph& graph,
                                                             std::string_view property);

// The types an equality lookup on `names` must probe for a node of type `node_type`: the type, then
// the types the hierarchy places under it, those that hold nodes, when every (type, name) pair is
// served by the id field or a property index; none when `names` is empty, no such type holds
// nodes, or some pair is not served.
[[nodiscard]] std::optional<std::vector<std::string>> plan_closure_probe(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names);

// The node types to scan in place of the managed label `node_type`: the label and the types the
// type hierarchy places under it that have nodes, when every (type, name) pair is served by the id
// index or a property index; none when `names` is empty, the label is not managed, or some pair is
// not served.
[[nodiscard]] std::optional<std::vector<std::string>> types_for_indexed_scan(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names);

// The store registered under (node type name, store name); nullptr when there is none.
[[nodiscard]] const EmbeddingStore* graph_find_embedding_store(const DirGraph& graph,
                                                               std::string_view type_name,
                                                               std::string_view store_name);

}  // namespace tarnel::engine

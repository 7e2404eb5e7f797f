#pragma once
// Small rules shared by the schema overviews, the ontology procedures and the viewer's type
// catalogue: which node types are the user's own, how a type's special column kinds are named,
// and whether two property lists differ on some names.
//
// Thread safety: pure functions over shared, read-only graph tables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct DirGraph;

// The kinds of special columns a node type may carry, in flag order.
enum class SpecialColumnKind : std::uint8_t {
  Timeseries = 0,
  Location = 1,
  Geometry = 2,
  Vector = 3
};
using SpecialColumnFlags = std::array<bool, 4>;

// A property list; an absent list is passed as an empty span.
using PropertyPairSpan = std::span<const std::pair<std::string, Value>>;

// False for the engine's own record types ("TarnelRecipe", "TarnelSkill"; exact bytes) and for
// the key names of the graph's `parent_types`; true otherwise.
[[nodiscard]] bool is_user_node_type(const DirGraph& graph, std::string_view name);

// The number of distinct type-index names that are user node types.
[[nodiscard]] std::uint64_t count_user_node_types(const DirGraph& graph);

// The special column flags of each of `names` that the graph knows (its type index or its type
// metadata lists the name); other names get no entry. Timeseries: the type has a
// `timeseries_configs` entry. Location: its `spatial_configs` entry has a `location` or some
// `points`, or its type metadata records a property named "point". Geometry: its entry has a
// `geometry` or some `shapes`. Vector: the graph holds an embedding store of the type.
[[nodiscard]] std::unordered_map<std::string, SpecialColumnFlags> node_type_spatial_flags(
    const DirGraph& graph, std::span<const std::string_view> names);

// The short names of the set flags, in the fixed order ts, geo, loc, vec, joined by ","; the
// empty text when no flag is set.
[[nodiscard]] std::string special_column_kind_names(const SpecialColumnFlags& flags);

// True when `names` is empty, or when for some name exactly one side has a pair of that name or
// both have one and the values differ (`value_eq`). Only the first pair of a name counts.
[[nodiscard]] bool properties_differ_on(std::span<const std::string> names, PropertyPairSpan left,
                                        PropertyPairSpan right);

}  // namespace tarnel::engine

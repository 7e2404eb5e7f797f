/*
 * Gathers per-property statistics for one node type from all its nodes or an evenly strided
 * sample. The positions to read are fixed first; a single forward walk over the node list then
 * feeds the id, title and stored properties of each chosen node into one accumulator per property.
 * The accumulators sit in a map ordered by name, which sets the output order, and a second map
 * leads from interned key to accumulator so that a key's name is resolved only once. Fill counts
 * are scaled up at the end when nodes were left out.
 */
#include "engine/graph/introspection/describe_node_type.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/type_index.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {
namespace {

// What the read nodes told about one property so far.
struct DescribedProperty {
  // Holds every distinct value met, including those beyond the listed ones, so its size grows with
  // the variety of the data and not with the listing limit.
  std::unordered_set<Value, ValueHash, ValueEq> distinct;
  std::vector<Value> values;
  std::optional<Value> example;
  std::uint64_t non_null = 0;
  // Nodes per value kind, and the order in which kinds were first met.
  std::array<std::uint64_t, kValueKindCount> kind_counts{};
  std::vector<ValueKind> kinds_met;
};

// A null returns before anything is counted, so a property that is null on all read nodes keeps a
// count of 0 and no kinds, yet its accumulator exists and it is still described.
void describe_record_value(DescribedProperty& property, const Value& value,
                           std::size_t max_values) {
  if (value.is_null()) return;
  ++property.non_null;
  const auto kind = static_cast<std::size_t>(value.kind());
  if (property.kind_counts[kind]++ == 0) property.kinds_met.push_back(value.kind());
  if (!property.example) property.example = value;
  // The insertion stands first in the condition so that distinct values are counted even when the
  // list is full: with a limit of 2, the values a, b, a, c list a and b but count 3.
  if (property.distinct.insert(value).second && property.values.size() < max_values) {
    property.values.push_back(value);
  }
}

std::string described_value_type(const DescribedProperty& property) {
  std::optional<ValueKind> best;
  for (const ValueKind kind : property.kinds_met) {
    // The strict comparison lets the kind met first win a tie: 3 integers met before 3 strings
    // give the integer kind.
    if (!best || property.kind_counts[static_cast<std::size_t>(kind)] >
                     property.kind_counts[static_cast<std::size_t>(*best)]) {
      best = kind;
    }
  }
  if (!best) return std::string(value_type_name(ValueKind::Null));
  if (*best == ValueKind::UniqueId) return "uniqueid";
  return std::string(value_type_name(*best));
}

// The positions of the list that are read: all of them, or `sample_size` evenly strided ones.
std::vector<std::uint64_t> described_positions(std::uint64_t count, bool sample,
                                               std::size_t sample_size) {
  std::vector<std::uint64_t> positions;
  // Striding needs more nodes than samples, which also makes the positions strictly ascending: 10
  // nodes at 4 samples give 0, 2, 5 and 7.
  const bool strided = sample && count > sample_size;
  const std::uint64_t taken = strided ? sample_size : count;
  positions.reserve(taken);
  for (std::uint64_t i = 0; i < taken; ++i) {
    // i * count / taken without overflow for any count below 2^32 and taken below 2^32.
    positions.push_back(
        strided ? static_cast<std::uint64_t>((static_cast<unsigned __int128>(i) * count) / taken)
                : i);
  }
  return positions;
}

}  // namespace

Result<std::vector<PropertyDescription>, EngineError> describe_node_type(const DirGraph& graph,
                                                                         std::string_view type_name,
                                                                         std::size_t max_values,
                                                                         bool sample,
                                                                         std::size_t sample_size) {
  const std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, type_name);
  if (!nodes) {
    return std::unexpected(EngineError(EngineError::Schema{
        SchemaErrorKind::UnknownNodeType, fmt::format("Node type '{}' not found", type_name)}));
  }
  const std::uint64_t count = nodes->size();
  const std::vector<std::uint64_t> positions = described_positions(count, sample, sample_size);
  const bool sampled = positions.size() < count;

  // A disk graph's records stay valid only while a read scope of its storage is open.
  const auto read_scope = arena_begin_read(graph.backend);
  // Elements of this map do not move when others are added, which keeps the two references below
  // and the pointers stored by key valid throughout the walk.
  std::map<std::string, DescribedProperty, std::less<>> properties;
  std::unordered_map<InternedKey, DescribedProperty*, InternedKeyHash> by_key;
  DescribedProperty& id = properties["id"];
  DescribedProperty& title = properties["title"];

  std::size_t next = 0;
  std::uint64_t position = 0;
  // Positions ascend, so one cursor into them is enough, and the walk ends as soon as the last
  // chosen position has been read.
  for (auto it = nodes->begin(); it != nodes->end() && next < positions.size(); ++it, ++position) {
    if (position != positions[next]) continue;
    ++next;
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, *it);
    // A node that does not resolve adds nothing to the properties, but its position still counts
    // in the divisor when the sample is scaled.
    if (!view) continue;
    // Each lookup may own the value it found: keep it alive while it is described.
    const ValueLookup id_value = node_view_id(*view);
    if (const Value* v = id_value.get()) describe_record_value(id, *v, max_values);
    const ValueLookup title_value = node_view_title(*view);
    if (const Value* v = title_value.get()) describe_record_value(title, *v, max_values);
    TARNEL_TRY(const PropertyList pairs, node_view_properties(*view));
    for (const auto& [key, value] : pairs) {
      // Only the first meeting with a key asks the interner for its name; later values reach the
      // accumulator directly.
      auto found = by_key.find(key);
      if (found == by_key.end()) {
        TARNEL_TRY(const std::string_view name, graph.interner.resolve(key));
        DescribedProperty& property = properties[std::string(name)];
        found = by_key.emplace(key, &property).first;
      }
      describe_record_value(*found->second, value, max_values);
    }
  }

  std::vector<PropertyDescription> out;
  out.reserve(properties.size());
  for (auto& [name, property] : properties) {
    // The built-in fields are described only where some node fills them.
    if ((&property == &id || &property == &title) && property.non_null == 0) continue;
    PropertyDescription description;
    description.name = name;
    description.value_type = described_value_type(property);
    description.values = std::move(property.values);
    description.example = std::move(property.example);
    description.distinct = property.distinct.size();
    description.non_null = property.non_null;
    // A sample size of 0 does not reach the division below: no node was read, so only the empty id
    // and title exist and both are skipped above.
    if (sampled) {
      // Doubling both sides and adding the divisor's half rounds to the nearest whole node. With
      // 10 nodes, 4 read and 3 filled, (60 + 4) / 8 gives 8 for an exact 7.5; the wide type keeps
      // the product from overflowing.
      const auto scaled =
          (static_cast<unsigned __int128>(property.non_null) * count * 2 + positions.size()) /
          (positions.size() * 2);
      description.non_null = static_cast<std::uint64_t>(scaled);
      description.approx = true;
    }
    out.push_back(std::move(description));
  }
  return out;
}

}  // namespace tarnel::engine

/*
 * Answers equality, composite and range predicates from the declared indexes, and tells a planner
 * which types such lookups can cover. A lookup picks its segments from the built tables, or, while
 * a rebuild is pending, from segments built on use if the graph allows that. It then probes them
 * with the equivalent forms of the value, or scans keys for a range, and merges the hits without
 * duplicates. Throughout the lookups, none means that the index gives no answer and the caller has
 * to filter, while an empty list means that the index found no node. The planning helpers expand a
 * label to its subtypes and accept it only if each populated type is served for each name.
 */
#include "engine/graph/core/index_lookups.h"

#include <algorithm>
#include <compare>
#include <deque>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/declared_index_builds.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/indexes/index_probe_keys.h"

namespace tarnel::engine {
namespace {

// A composite probe tries every combination of the values' equivalent forms; beyond this many the
// lookup declines and the caller filters instead.
constexpr std::size_t kMaxCompositeProbes = 256;

// Merges node lists in the order nodes are first seen. One node can be hit through several probe
// keys or segments, and the set keeps it from being returned twice. take() moves the list out, so
// call it once, at the end.
class NodeCollector {
 public:
  void add(const NodeList& nodes) {
    for (const std::uint32_t n : nodes) {
      if (seen_.insert(n).second) out_.push_back(n);
    }
  }
  [[nodiscard]] std::vector<std::uint32_t> take() { return std::move(out_); }

 private:
  std::unordered_set<std::uint32_t> seen_;
  std::vector<std::uint32_t> out_;
};

// The pointer borrows from the table and is null when the type declares no field.
const std::string* declared_field(const NameTable<std::string>& table, std::string_view type) {
  const auto it = table.find(type);
  return it == table.end() ? nullptr : &it->second;
}

// A missing bound does not limit, and a value that cannot be ordered against a given bound is
// rejected. With an inclusive lower bound of 5 and an exclusive upper bound of 10, 5 passes (equal
// is not less) and 10 fails (equal is enough to reject).
bool within(const Value& v, const std::optional<RangeBound>& lower,
            const std::optional<RangeBound>& upper) {
  if (lower) {
    const std::partial_ordering c = value_compare(v, lower->value);
    if (c == std::partial_ordering::unordered) return false;
    if (lower->inclusive ? c < 0 : c <= 0) return false;
  }
  if (upper) {
    const std::partial_ordering c = value_compare(v, upper->value);
    if (c == std::partial_ordering::unordered) return false;
    if (upper->inclusive ? c > 0 : c >= 0) return false;
  }
  return true;
}

// Every tuple that takes one probe key per position; none when there would be too many or when
// some value's forms cannot be listed.
std::optional<std::vector<std::vector<Value>>> probe_tuples(const std::vector<Value>& values) {
  // Starting from one empty tuple lets the first value go through the same loop as the rest.
  // Values with 2 and 3 forms grow the list from 1 to 2 to 6 tuples.
  std::vector<std::vector<Value>> tuples{{}};
  for (const Value& v : values) {
    auto keys = index_probe_keys(v);
    if (!keys) return std::nullopt;
    // Tested before the product is built, so an oversized one is never allocated. Two values with
    // 16 forms each reach 256 and are accepted; a third with 2 forms would make 512 and declines.
    if (tuples.size() * keys->size() > kMaxCompositeProbes) return std::nullopt;
    std::vector<std::vector<Value>> next;
    next.reserve(tuples.size() * keys->size());
    for (const auto& t : tuples) {
      for (const Value& k : *keys) {
        next.push_back(t);
        next.back().push_back(k);
      }
    }
    tuples = std::move(next);
  }
  return tuples;
}

// "id" and the type's declared id field count as served without any property index. Other names
// need an index under some stored spelling.
bool pair_is_index_served(const DirGraph& graph, std::string_view type, std::string_view name) {
  if (name == "id") return true;
  if (const std::string* id_field = declared_field(*graph.id_field_aliases, type);
      id_field && *id_field == name) {
    return true;
  }
  return resolve_stored_property_name(graph, type, name).has_value();
}

bool is_managed_label(const DirGraph& graph, std::string_view label) {
  const std::string key(label);
  // A label may be recorded in the graph's settings or in its declarations; either is enough.
  return graph.managed_labels.contains(key) || graph.declarations.managed_labels.contains(key);
}

// The label, then the types below it in the hierarchy (breadth first, children by name), each once.
std::vector<std::string> label_and_descendants(const DirGraph& graph, std::string_view label) {
  std::map<std::string, std::vector<std::string>> children;
  // The table maps child to parent, so it is inverted here. The children are then sorted because
  // the hash table's order is arbitrary. If B and C lie under A, and D under B, the result for A
  // is A, B, C, D.
  for (const auto& [child, parent] : *graph.parent_types) children[parent].push_back(child);
  for (auto& [parent, list] : children) std::sort(list.begin(), list.end());
  std::vector<std::string> out{std::string(label)};
  std::unordered_set<std::string> seen{out.front()};
  std::deque<std::string> queue{out.front()};
  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    const auto it = children.find(current);
    if (it == children.end()) continue;
    for (const std::string& child : it->second) {
      // A type is queued only on first sight, which also ends the walk on a cycle: with A under B
      // and B under A, starting at A gives A, B and stops.
      if (seen.insert(child).second) {
        out.push_back(child);
        queue.push_back(child);
      }
    }
  }
  return out;
}

}  // namespace

bool is_pseudo_property(std::string_view name) noexcept {
  return name == "node_type" || name == "label" || name == "name" || name == "type";
}

// Tests the exact spelling given; aliases of id and title are tried by
// resolve_stored_property_name.
bool has_property_index(const DirGraph& graph, std::string_view node_type,
                        std::string_view property) {
  // A graph that builds on use serves every declared index; a deferred rebuild serves none.
  if (graph.indexes.index_rebuild_pending) {
    return builds_indexes_on_use(graph) && declares_property_index(graph, node_type, property);
  }
  return graph.indexes.property.contains(PropertyKey{node_type, property});
}

std::optional<std::string> resolve_stored_property_name(const DirGraph& graph,
                                                        std::string_view node_type,
                                                        std::string_view property) {
  const std::string_view canonical = canonical_property_name(graph, node_type, property);
  // The pseudo test looks at the canonical name, so a declared id or title field whose canonical
  // name is "id" or "title" gets past it whatever its own spelling.
  if (is_pseudo_property(canonical)) return std::nullopt;
  if (has_property_index(graph, node_type, property)) return std::string(property);
  if (canonical != "id" && canonical != "title") return std::nullopt;
  const auto& aliases = canonical == "id" ? *graph.id_field_aliases : *graph.title_field_aliases;
  // An index may be stored under the declared field and not under the canonical name. If a type
  // declares person_id as its id field and only that is indexed, a request for "id" returns
  // "person_id". The caller's own spelling was tried first, and the canonical name comes last.
  if (const std::string* field = declared_field(aliases, node_type);
      field && has_property_index(graph, node_type, *field)) {
    return *field;
  }
  if (has_property_index(graph, node_type, canonical)) return std::string(canonical);
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> index_lookup_for_predicate(const DirGraph& graph,
                                                                     std::string_view node_type,
                                                                     std::string_view property,
                                                                     const Value& value) {
  const std::vector<std::shared_ptr<const PropertyIndexSegment>>* segments = nullptr;
  // Holds the segment built on use for as long as the probe loop reads it through the segments
  // pointer.
  std::vector<std::shared_ptr<const PropertyIndexSegment>> built_on_use;
  if (!graph.indexes.index_rebuild_pending) {
    const auto it = graph.indexes.property.find(PropertyKey{node_type, property});
    if (it == graph.indexes.property.end()) return std::nullopt;
    segments = &it->second;
  } else if (!builds_indexes_on_use(graph) ||
             !declares_property_index(graph, node_type, property)) {
    return std::nullopt;
  }
  // The probe keys are worked out before any segment is built, so a value whose forms cannot be
  // listed does not cost an index build.
  const auto keys = index_probe_keys(value);
  if (!keys) return std::nullopt;
  if (segments == nullptr) {
    built_on_use.push_back(property_segment_on_use(graph, node_type, property));
    segments = &built_on_use;
  }
  NodeCollector nodes;
  for (const Value& key : *keys) {
    for (const auto& segment : *segments) {
      // A null segment is skipped and simply adds no nodes.
      if (!segment) continue;
      if (const auto hit = segment->find(key); hit != segment->end()) nodes.add(hit->second);
    }
  }
  return nodes.take();
}

std::optional<std::vector<std::uint32_t>> composite_index_lookup(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names,
    const std::vector<Value>& values) {
  // The names must arrive in ascending order, with values[i] belonging to names[i]. They are
  // compared with a sorted key list and searched by binary search below, so unsorted names would
  // match no key of more than one property.
  if (names.size() != values.size()) return std::nullopt;
  const bool on_use = graph.indexes.index_rebuild_pending;
  if (on_use && !builds_indexes_on_use(graph)) return std::nullopt;
  if (std::any_of(names.begin(), names.end(),
                  [](const std::string& n) { return is_pseudo_property(n); })) {
    return std::nullopt;
  }
  // Key lists keep their declared order; find the one over the same set of names. While the
  // tables are pending the declared key list stands for them.
  std::vector<const PropertyListKey*> keys;
  if (on_use) {
    for (const auto& key : graph.composite_index_keys) keys.push_back(&key);
  } else {
    for (const auto& entry : graph.indexes.composite) keys.push_back(&entry.first);
  }
  // The first key list that matches decides the answer. If its tuples cannot be listed, the lookup
  // declines without trying another list over the same names.
  for (const PropertyListKey* key : keys) {
    if (key->first != node_type || key->second.size() != names.size()) continue;
    std::vector<std::string> sorted = key->second;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != names) continue;
    std::vector<Value> ordered;
    ordered.reserve(values.size());
    for (const std::string& declared : key->second) {
      // Puts the values into the key's declared order, which the stored tuples follow. For a key
      // declared as (b, a), names {a, b} and values {1, 2}, b is found at position 1 and a at 0,
      // giving the tuple (2, 1).
      const auto pos = std::lower_bound(names.begin(), names.end(), declared) - names.begin();
      ordered.push_back(values[static_cast<std::size_t>(pos)]);
    }
    auto tuples = probe_tuples(ordered);
    if (!tuples) return std::nullopt;
    std::vector<std::shared_ptr<const CompositeIndexSegment>> segments;
    if (on_use) {
      segments.push_back(composite_segment_on_use(graph, *key));
    } else {
      // The find cannot miss: outside on-use mode, key points at an entry of this same table.
      segments = graph.indexes.composite.find(*key)->second;
    }
    NodeCollector nodes;
    for (const auto& tuple : *tuples) {
      for (const auto& segment : segments) {
        if (!segment) continue;
        if (const auto hit = segment->find(tuple); hit != segment->end()) nodes.add(hit->second);
      }
    }
    return nodes.take();
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint32_t>> range_index_lookup(
    const DirGraph& graph, std::string_view node_type, std::string_view property,
    const std::optional<RangeBound>& lower, const std::optional<RangeBound>& upper) {
  std::vector<std::shared_ptr<const RangeIndexSegment>> segments;
  if (!graph.indexes.index_rebuild_pending) {
    const auto it = graph.indexes.range.find(PropertyKey{node_type, property});
    if (it == graph.indexes.range.end()) return std::nullopt;
    segments = it->second;
  } else if (auto built = range_segment_on_use(graph, node_type, property)) {
    segments.push_back(std::move(built));
  } else {
    return std::nullopt;
  }
  NodeCollector nodes;
  for (const auto& segment : segments) {
    if (!segment) continue;
    // Each distinct key is tested against both bounds, without seeking to the lower one. The cost
    // follows the number of keys in the index, and hits come out in entry order, segment by
    // segment.
    for (const auto& entry : segment->entries()) {
      if (within(entry.key, lower, upper)) nodes.add(entry.nodes);
    }
  }
  return nodes.take();
}

// The requested spelling stays first and repeats are dropped. For "name" the fixed part is name,
// title, label; for "title" it is title, label, name. Declared fields of the types follow.
std::vector<std::string> property_name_aliases(const DirGraph& graph, std::string_view property) {
  std::vector<std::string> out{std::string(property)};
  const auto add = [&](std::string_view name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  };
  const auto add_declared = [&](const NameTable<std::string>& table) {
    // Ordering by type name makes the result independent of hash order. The views point into the
    // table, which must not change while they are in use.
    std::map<std::string_view, std::string_view> by_type;
    for (const auto& [type, field] : table) by_type.emplace(type, field);
    for (const auto& [type, field] : by_type) add(field);
  };
  if (property == "id") {
    add_declared(*graph.id_field_aliases);
  } else if (property == "name" || property == "title" || property == "label") {
    add("title");
    add("label");
    add("name");
    add_declared(*graph.title_field_aliases);
  }
  return out;
}

namespace {

// The label and the types under it that hold nodes, when every (type, name) pair is index-served.
std::optional<std::vector<std::string>> served_types_with_nodes(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names) {
  std::vector<std::string> types;
  for (std::string& type : label_and_descendants(graph, node_type)) {
    // Types without nodes are dropped before the index test, so an empty subtype lacking an index
    // does not block the whole label. If no type holds nodes, the result is an empty list and not
    // none.
    if (count_nodes_of_type(graph, type) > 0) types.push_back(std::move(type));
  }
  for (const std::string& type : types) {
    for (const std::string& name : names) {
      if (!pair_is_index_served(graph, type, name)) return std::nullopt;
    }
  }
  return types;
}

}  // namespace

std::optional<std::vector<std::string>> plan_closure_probe(const DirGraph& graph,
                                                           std::string_view node_type,
                                                           const std::vector<std::string>& names) {
  // With no names the check below would have nothing to refuse and would accept every type, so
  // this case is declined first.
  if (names.empty()) return std::nullopt;
  auto types = served_types_with_nodes(graph, node_type, names);
  // A closure with no populated type is declined as well, so a returned list has at least one
  // type.
  if (!types || types->empty()) return std::nullopt;
  return types;
}

std::optional<std::vector<std::string>> types_for_indexed_scan(
    const DirGraph& graph, std::string_view node_type, const std::vector<std::string>& names) {
  // Restricted to managed labels. Unlike plan_closure_probe, an empty list is passed on here,
  // meaning that the label is covered but has no nodes to scan.
  if (names.empty() || !is_managed_label(graph, node_type)) return std::nullopt;
  return served_types_with_nodes(graph, node_type, names);
}

// The pointer borrows from the graph's own table, so it must not be kept past the graph or a
// replacement of its stores. Null means that the pair of type and store name has no entry.
const EmbeddingStore* graph_find_embedding_store(const DirGraph& graph, std::string_view type_name,
                                                 std::string_view store_name) {
  const auto it =
      graph.embedding_stores.find(std::make_pair(std::string(type_name), std::string(store_name)));
  return it != graph.embedding_stores.end() ? &it->second : nullptr;
}

}  // namespace tarnel::engine

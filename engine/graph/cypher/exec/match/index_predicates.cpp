/*
 * Turns one node pattern into the list of node indexes that may stand for it, trying narrow
 * sources before wide ones. scan_index_predicates picks a route by whether the variable is bound
 * and by the labels the pattern has; the labelled routes lean on scan_type_with_indexes, and the
 * unlabelled one on an id lookup or a backend string index. An index step has three outcomes: an
 * error, none (no index applies, so the caller tries the next source) and a list, where an empty
 * list is a final answer. What an index leaves untested goes through parallel_node_scan or
 * node_matches_pattern, so the order of the attempts decides cost as well as which conditions are
 * tested again.
 */
#include "engine/graph/cypher/exec/match/index_predicates.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/base/overloaded.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/id_lookup.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/property_index_lookup.h"

namespace tarnel::engine::cypher {
namespace {

using C = PropertyCondition;
using Nodes = std::vector<std::uint32_t>;
using MaybeNodes = Result<std::optional<Nodes>, std::string>;

// Borrowed pointers to a condition's name and to its value or parameter value, so an Equality must
// not outlive the conditions and the context it was built from.
struct Equality {
  const std::string* name;
  const Value* value;
};

// The equality conditions in table order; an `EqualsParam` without its parameter is none.
std::vector<Equality> equalities(const PropertyConditions& conditions, const ScanContext& context) {
  std::vector<Equality> out;
  for (const auto& [name, condition] : conditions) {
    if (const auto* eq = std::get_if<C::Equals>(&condition.kind)) {
      out.push_back({&name, &eq->value});
    } else if (const auto* param = std::get_if<C::EqualsParam>(&condition.kind)) {
      // A condition dropped here still counts in conditions.size(), so comparisons of the two
      // sizes fail and an index hit on the other conditions is tested against the full table
      // instead of being taken as exact.
      if (const Value* v = context.param(param->name)) out.push_back({&name, v});
    }
  }
  return out;
}

// An IN over an empty list can match no node, so one such condition settles the whole conjunction
// and callers return an empty list without reading an index.
bool has_empty_in(const PropertyConditions& conditions) {
  return std::any_of(conditions.begin(), conditions.end(), [](const auto& entry) {
    const auto* in = std::get_if<C::In>(&entry.second.kind);
    return in != nullptr && in->set.values.empty();
  });
}

// These five kinds are the ones that get a bound in the visit inside scan_type_with_indexes. A
// kind added here without a case there would reach the range lookup with neither bound set.
bool is_range(const PropertyCondition& c) {
  return std::holds_alternative<C::GreaterThan>(c.kind) ||
         std::holds_alternative<C::GreaterOrEqual>(c.kind) ||
         std::holds_alternative<C::LessThan>(c.kind) ||
         std::holds_alternative<C::LessOrEqual>(c.kind) || std::holds_alternative<C::Range>(c.kind);
}

// insert reports false for a node already seen, which is then erased: 7, 3, 7 becomes 7, 3. Unlike
// sort_unique this keeps the order in which the index or the IN list produced the nodes.
void dedupe_keep_first(Nodes& nodes) {
  std::unordered_set<std::uint32_t> seen;
  std::erase_if(nodes, [&](std::uint32_t n) { return !seen.insert(n).second; });
}

void sort_unique(Nodes& nodes) {
  // std::unique drops only adjacent repeats, so the sort has to come first.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

// The nodes a stored string index of `property` holds under any of `keys`, first occurrence kept;
// none when the index cannot answer one of them.
std::optional<Nodes> stored_index_union(const DirGraph& graph, std::string_view property,
                                        const std::vector<Value>& keys) {
  Nodes united;
  for (const Value& key : keys) {
    auto hit = index_lookup_eq_any(graph.backend, property, key.as_string());
    // A union that lacks one key's nodes would look complete while missing matches, so a single
    // unanswered key gives up the whole attempt.
    if (!hit) return std::nullopt;
    united.insert(united.end(), hit->begin(), hit->end());
  }
  dedupe_keep_first(united);
  return united;
}

// The candidates that satisfy `conditions`, in order.
Result<Nodes, std::string> keep(const ScanContext& context, const Nodes& candidates,
                                const PropertyConditions& conditions) {
  return parallel_node_scan(context, candidates, &conditions, {});
}

// Every live node in backend order, polling the stop conditions before each.
Result<Nodes, std::string> all_live_nodes(const ScanContext& context) {
  const ScanStop stop(context.deadline, context.cancel);
  NodeIndexIter iter = backend_node_iter(context.graph->backend);
  Nodes out;
  std::uint64_t position = 0;
  while (true) {
    if (auto error = stop.poll(position)) return std::unexpected(std::move(*error));
    const auto node = iter.next();
    if (!node) break;
    out.push_back(*node);
    ++position;
  }
  return out;
}

// The pointer refers into the graph's own table and is null when no node carries the label as a
// secondary one, which callers read as nothing to add.
const std::vector<std::uint32_t>* secondary_label_nodes(const DirGraph& graph,
                                                        std::string_view label) {
  if (!graph.has_secondary_labels) return nullptr;
  const auto it = graph.secondary_labels.find(InternedKey::of(label));
  return it == graph.secondary_labels.end() ? nullptr : &it->second;
}

// Backend string indexes are asked by property alone and may return nodes of other types; this
// narrows such a hit to one primary type. Secondary carriers of the label are dropped here too, so
// callers that need them add them separately.
Nodes of_primary_type(const DirGraph& graph, Nodes nodes, InternedKey type) {
  std::erase_if(nodes,
                [&](std::uint32_t n) { return backend_node_type(graph.backend, n) != type; });
  return nodes;
}

// One condition at a time in table order: the first that a backend string index over one of the
// property's stored names answers. With `type`, only nodes of that primary type are kept.
MaybeNodes string_index_candidates(const ScanContext& context, const PropertyConditions& conditions,
                                   std::optional<InternedKey> type) {
  const DirGraph& graph = *context.graph;
  // The type filter runs first so that fewer nodes face the property test. With a single condition
  // the index hit is the result as it stands; with two or more, the whole table is tested, since
  // the index covered just one of them.
  const auto finish = [&](Nodes nodes) -> MaybeNodes {
    if (type) nodes = of_primary_type(graph, std::move(nodes), *type);
    if (conditions.size() > 1) {
      auto kept = keep(context, nodes, conditions);
      if (!kept) return std::unexpected(std::move(kept).error());
      return std::optional<Nodes>(std::move(*kept));
    }
    return std::optional<Nodes>(std::move(nodes));
  };
  for (const auto& [property, condition] : conditions) {
    // A property can go by several stored names; they are tried in turn and the first one whose
    // index answers wins, even when its answer is an empty list.
    const std::vector<std::string> names = property_name_aliases(graph, property);
    if (const auto* prefix = std::get_if<C::StartsWith>(&condition.kind)) {
      for (const std::string& name : names) {
        if (auto hit = index_lookup_prefix_any(graph.backend, name, prefix->text)) {
          return finish(std::move(*hit));
        }
      }
    } else if (const auto* eq = std::get_if<C::Equals>(&condition.kind);
               eq != nullptr && eq->value.kind() == ValueKind::String) {
      // The kind test above must hold before this point, because stored_index_union reads each
      // probe key as a string.
      const auto keys = index_probe_keys(eq->value);
      for (const std::string& name : names) {
        if (auto united = stored_index_union(graph, name, *keys)) return finish(std::move(*united));
      }
    }
  }
  return std::optional<Nodes>();
}

// A lone condition the index answered exactly needs no second test; otherwise the candidates
// are kept only when they satisfy `conditions`.
MaybeNodes answer(const ScanContext& context, Nodes nodes, const PropertyConditions& conditions,
                  bool exact) {
  if (exact) return std::optional<Nodes>(std::move(nodes));
  auto kept = keep(context, nodes, conditions);
  if (!kept) return std::unexpected(std::move(kept).error());
  return std::optional<Nodes>(std::move(*kept));
}

// A bound variable leaves a single candidate, so no index is consulted: the result is that node or
// an empty list. Node existence is tested first because the label and property reads that follow
// need a live node.
NodeCandidates bound_candidate(const ScanContext& context, const NodePattern& pattern,
                               std::uint32_t node) {
  const DirGraph& graph = *context.graph;
  if (!storage_resolve_node(graph.backend, node)) return Nodes{};
  if (pattern.node_type) {
    const std::vector<InternedKey> labels = node_label_keys(graph, node);
    const auto carries = [&](std::string_view label) {
      return std::find(labels.begin(), labels.end(), InternedKey::of(label)) != labels.end();
    };
    // Alternatives replace the single label: any one of them is enough, whereas each extra label
    // below must be carried as well. For alternatives A and B with extra C, a node labelled B and
    // C passes and one labelled A alone does not.
    const bool primary_ok =
        pattern.alt_labels ? std::any_of(pattern.alt_labels->begin(), pattern.alt_labels->end(),
                                         [&](const std::string& l) { return carries(l); })
                           : carries(*pattern.node_type);
    if (!primary_ok) return Nodes{};
    for (const std::string& extra : pattern.extra_labels) {
      if (!carries(extra)) return Nodes{};
    }
  }
  if (pattern.properties && !pattern.properties->empty()) {
    auto match = node_matches_pattern(context, node, *pattern.properties);
    if (!match) return std::unexpected(std::move(match).error());
    if (!*match) return Nodes{};
  }
  return Nodes{node};
}

// True means the name can be resolved for this type, not that an index over it exists. The scan
// may therefore still come back with none, and alternative_labels has to handle that.
bool pair_is_index_served(const DirGraph& graph, std::string_view type, std::string_view name) {
  if (name == "id") return true;
  if (const auto it = graph.id_field_aliases->find(type);
      it != graph.id_field_aliases->end() && it->second == name) {
    return true;
  }
  return resolve_stored_property_name(graph, type, name).has_value();
}

// Without conditions the label union is enough. With them, indexes are tried only if each equality
// name resolves for each alternative; otherwise one label would force a scan anyway, and the work
// on the others would be wasted.
NodeCandidates alternative_labels(const ScanContext& context, const NodePattern& pattern,
                                  std::span<const InternedKey> extra) {
  const std::vector<std::string>& alts = *pattern.alt_labels;
  const PropertyConditions* conditions =
      pattern.properties && !pattern.properties->empty() ? &*pattern.properties : nullptr;
  if (conditions == nullptr) return scan_label_union(context, alts, nullptr, extra);
  const DirGraph& graph = *context.graph;
  const std::vector<std::string> names = equality_property_names(*conditions, context);
  // With no equality names the loops below would leave this true without having checked anything,
  // hence the start value.
  bool served = !names.empty();
  for (const std::string& label : alts) {
    for (const std::string& name : names)
      served = served && pair_is_index_served(graph, label, name);
  }
  if (served) {
    Nodes united;
    bool every = true;
    for (const std::string& label : alts) {
      auto part = scan_type_with_indexes(context, label, *conditions);
      if (!part) return std::unexpected(std::move(part).error());
      // One label without an index answer makes the partial union useless; it is dropped and the
      // full label scan at the end takes over.
      if (!*part) {
        every = false;
        break;
      }
      united.insert(united.end(), (*part)->begin(), (*part)->end());
      // scan_type_with_indexes works on the type itself, so nodes that carry the label only as a
      // secondary one are added here, tested against the conditions directly.
      if (const auto* carriers = secondary_label_nodes(graph, label)) {
        auto kept = keep(context, *carriers, *conditions);
        if (!kept) return std::unexpected(std::move(kept).error());
        united.insert(united.end(), kept->begin(), kept->end());
      }
    }
    if (every) {
      // A node can arrive through one alternative's type and another's carriers, so the union
      // needs its repeats removed.
      sort_unique(united);
      if (extra.empty()) return united;
      // The conditions already hold for each node in the union, so null is passed and only the
      // extra labels are tested.
      return parallel_node_scan(context, united, nullptr, extra);
    }
  }
  return scan_label_union(context, alts, conditions, extra);
}

// Tries an id equality, then a backend string index, then a walk over the live nodes. An id
// equality with a usable value ends the search even if nothing is found, so the later sources are
// reached only without one.
NodeCandidates unlabelled(const ScanContext& context, const NodePattern& pattern) {
  const DirGraph& graph = *context.graph;
  if (!pattern.properties || pattern.properties->empty()) return all_live_nodes(context);
  const PropertyConditions& conditions = *pattern.properties;

  std::optional<Value> id;
  if (const auto it = conditions.find("id"); it != conditions.end()) {
    if (const auto* eq = std::get_if<C::Equals>(&it->second.kind)) {
      id = eq->value;
    } else if (const auto* param = std::get_if<C::EqualsParam>(&it->second.kind)) {
      if (const Value* v = context.param(param->name)) id = *v;
    }
  }
  if (id) {
    // The id lookup matched leniently; only the other conditions are tested here.
    PropertyConditions others = conditions;
    others.erase("id");
    // Ids are looked up per type, so without a label each type name has to be asked. The same id
    // may exist under several types, and each match is a separate candidate.
    std::vector<std::string_view> types = collect_node_type_names(graph.type_index);
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    Nodes found;
    for (const std::string_view type : types) {
      const auto node = lookup_node_by_id(graph, type, *id);
      if (!node) continue;
      if (!others.empty()) {
        auto match = node_matches_pattern(context, *node, others);
        if (!match) return std::unexpected(std::move(match).error());
        if (!*match) continue;
      }
      found.push_back(*node);
    }
    sort_unique(found);
    return found;
  }

  // No type is passed, so hits of every primary type are kept.
  auto indexed = string_index_candidates(context, conditions, std::nullopt);
  if (!indexed) return std::unexpected(std::move(indexed).error());
  if (*indexed) return std::move(**indexed);

  auto all = all_live_nodes(context);
  if (!all) return all;
  return parallel_node_scan(context, *all, &conditions, {});
}

// Conditions are tried on the indexes first, from the in-memory ones to the backend's string
// index; the type list with its secondary carriers is the fallback and the route for a pattern
// without conditions.
NodeCandidates one_label(const ScanContext& context, const NodePattern& pattern,
                         std::span<const InternedKey> extra) {
  const DirGraph& graph = *context.graph;
  const std::string& type = *pattern.node_type;
  const std::vector<std::uint32_t>* carriers = secondary_label_nodes(graph, type);
  const PropertyConditions* conditions =
      pattern.properties && !pattern.properties->empty() ? &*pattern.properties : nullptr;

  // The index answer `nodes` with the extra labels tested, then the secondary carriers of the
  // label that satisfy everything.
  const auto finish = [&](const Nodes& nodes) -> NodeCandidates {
    // These nodes come from an index step that has already settled the conditions, so only the
    // extra labels are tested. The carriers below never went through an index and get both tests.
    auto out =
        extra.empty() ? NodeCandidates(nodes) : parallel_node_scan(context, nodes, nullptr, extra);
    if (!out || carriers == nullptr) return out;
    auto more = parallel_node_scan(context, *carriers, conditions, extra);
    if (!more) return more;
    out->insert(out->end(), more->begin(), more->end());
    return out;
  };

  if (conditions != nullptr) {
    const std::vector<std::string> names = equality_property_names(*conditions, context);
    if (auto types = types_for_indexed_scan(graph, type, names)) {
      Nodes united;
      bool every = true;
      for (const std::string& t : *types) {
        auto part = scan_type_with_indexes(context, t, *conditions);
        if (!part) return std::unexpected(std::move(part).error());
        // A missing part invalidates the union over the types; control then falls through to the
        // attempt on the named type alone.
        if (!*part) {
          every = false;
          break;
        }
        united.insert(united.end(), (*part)->begin(), (*part)->end());
      }
      if (every) {
        if (extra.empty()) return united;
        return parallel_node_scan(context, united, nullptr, extra);
      }
    }
    auto indexed = scan_type_with_indexes(context, type, *conditions);
    if (!indexed) return std::unexpected(std::move(indexed).error());
    // Tests whether an index answered, not whether it found nodes: an empty hit still goes to
    // finish, which may add secondary carriers.
    if (*indexed) return finish(**indexed);

    // Differs from the string lookup inside scan_type_with_indexes by going through the property's
    // alias names, so it can succeed where that one found no index.
    auto by_string = string_index_candidates(context, *conditions, InternedKey::of(type));
    if (!by_string) return std::unexpected(std::move(by_string).error());
    if (*by_string) return finish(**by_string);
  }

  Nodes list;
  if (const auto nodes = type_index_lookup(graph.type_index, type)) list = node_list_to_vec(*nodes);
  if (carriers != nullptr) list.insert(list.end(), carriers->begin(), carriers->end());
  if (list.empty()) return list;
  // With neither conditions nor extra labels the list is already the answer, and the scan over it
  // is skipped.
  if (extra.empty() && conditions == nullptr) return list;
  return parallel_node_scan(context, list, conditions, extra);
}

}  // namespace

// Copies the names, so the result stays valid independently of the conditions table.
std::vector<std::string> equality_property_names(const PropertyConditions& conditions,
                                                 const ScanContext& context) {
  std::vector<std::string> names;
  for (const Equality& eq : equalities(conditions, context)) names.push_back(*eq.name);
  return names;
}

NodeCandidates scan_index_predicates(const ScanContext& context, const NodePattern& pattern) {
  std::vector<InternedKey> extra;
  extra.reserve(pattern.extra_labels.size());
  for (const std::string& label : pattern.extra_labels) extra.push_back(InternedKey::of(label));

  if (pattern.variable) {
    // The binding is checked before everything else: a bound variable can only stand for its own
    // node, and bound_candidate tests the conditions itself, an empty IN among them.
    if (const auto node = context.bound_node(*pattern.variable)) {
      return bound_candidate(context, pattern, *node);
    }
  }
  if (pattern.properties && has_empty_in(*pattern.properties)) return Nodes{};
  // Comes before the node_type test, so a pattern that has both is matched by its alternatives.
  if (pattern.alt_labels) return alternative_labels(context, pattern, extra);
  if (!pattern.node_type) return unlabelled(context, pattern);
  return one_label(context, pattern, extra);
}

// Overlapping labels are merged before the filter, so a node with two of the labels is tested
// once: lists 2, 5 and 5, 9 give 2, 5, 9.
NodeCandidates scan_label_union(const ScanContext& context, std::span<const std::string> labels,
                                const PropertyConditions* conditions,
                                std::span<const InternedKey> extra_labels) {
  if (labels.empty()) return Nodes{};
  Nodes united;
  for (const std::string& label : labels) {
    const Nodes part = nodes_of_type(*context.graph, label);
    united.insert(united.end(), part.begin(), part.end());
  }
  if (united.size() > 1) sort_unique(united);
  if (united.empty()) return united;
  if (conditions == nullptr && extra_labels.empty()) return united;
  return parallel_node_scan(context, united, conditions, extra_labels);
}

// Attempts run in a fixed order: IN on id, IN on another property, a single id equality, composite
// index, single equality, backend string equality, prefix, range. The first that answers ends the
// search, and its nodes are tested against the conditions unless the index alone settled them.
Result<std::optional<std::vector<std::uint32_t>>, std::string> scan_type_with_indexes(
    const ScanContext& context, std::string_view node_type, const PropertyConditions& conditions) {
  const DirGraph& graph = *context.graph;
  if (has_empty_in(conditions)) return std::optional<Nodes>(Nodes{});
  // Decides whether an IN hit is exact. With id IN [1, 2] alone the looked-up nodes are returned
  // as they are; with a name condition beside it they are tested against the whole table.
  const bool only_condition = conditions.size() == 1;

  if (const auto it = conditions.find("id"); it != conditions.end()) {
    if (const auto* in = std::get_if<C::In>(&it->second.kind)) {
      Nodes found;
      for (const Value& v : in->set.values) {
        if (const auto node = lookup_node_by_id(graph, node_type, v)) found.push_back(*node);
      }
      // The list may repeat a value, or hold two that lead to the same node; each node must appear
      // once.
      dedupe_keep_first(found);
      return answer(context, std::move(found), conditions, only_condition);
    }
  }

  for (const auto& [property, condition] : conditions) {
    const auto* in = std::get_if<C::In>(&condition.kind);
    if (in == nullptr || property == "id") continue;
    const auto stored = resolve_stored_property_name(graph, node_type, property);
    if (!stored) continue;
    Nodes found;
    bool every = true;
    for (const Value& v : in->set.values) {
      auto hit = index_lookup_for_predicate(graph, node_type, *stored, v);
      if (!hit) {
        // Every listed value needs an index answer, since nodes found for some values only would
        // be an incomplete result.
        every = false;
        break;
      }
      found.insert(found.end(), hit->begin(), hit->end());
    }
    if (every) {
      dedupe_keep_first(found);
      return answer(context, std::move(found), conditions, only_condition);
    }
    // Only the first IN condition whose name resolves is tried; after that the search moves on to
    // equalities, prefixes and ranges.
    break;
  }

  const std::vector<Equality> eqs = equalities(conditions, context);
  const bool has_prefix = std::any_of(conditions.begin(), conditions.end(), [](const auto& e) {
    return std::holds_alternative<C::StartsWith>(e.second.kind);
  });
  const bool has_range = std::any_of(conditions.begin(), conditions.end(),
                                     [](const auto& e) { return is_range(e.second); });
  if (eqs.empty() && !has_prefix && !has_range) return std::optional<Nodes>();

  if (eqs.size() == 1) {
    const auto alias = graph.id_field_aliases->find(node_type);
    // The id may be addressed by the type's own alias for it, so both spellings take the direct
    // lookup.
    const bool on_id = *eqs[0].name == "id" ||
                       (alias != graph.id_field_aliases->end() && alias->second == *eqs[0].name);
    if (on_id) {
      const auto node = lookup_node_by_id(graph, node_type, *eqs[0].value);
      // An unknown id is a definite empty answer. Returning none instead would send the caller on
      // to a scan.
      if (!node) return std::optional<Nodes>(Nodes{});
      // The lookup matched the id leniently; the remaining conditions still have to hold.
      PropertyConditions others = conditions;
      others.erase(*eqs[0].name);
      if (!others.empty()) {
        auto match = node_matches_pattern(context, *node, others);
        if (!match) return std::unexpected(std::move(match).error());
        if (!*match) return std::optional<Nodes>(Nodes{});
      }
      return std::optional<Nodes>(Nodes{*node});
    }
  }

  // The composite hit is exact only if the equalities make up the whole table. Two equalities plus
  // a range give 2 against 3, so the hit is tested again.
  const bool all_equalities = eqs.size() == conditions.size();
  if (eqs.size() >= 2) {
    std::vector<Equality> sorted = eqs;
    // The lookup gets names in ascending order, whatever the table order, and the values must
    // follow their names: b = 1, a = 2 becomes names a, b with values 2, 1.
    std::sort(sorted.begin(), sorted.end(),
              [](const Equality& a, const Equality& b) { return *a.name < *b.name; });
    std::vector<std::string> names;
    std::vector<Value> values;
    for (const Equality& eq : sorted) {
      names.push_back(*eq.name);
      values.push_back(*eq.value);
    }
    if (auto hit = composite_index_lookup(graph, node_type, names, values)) {
      return answer(context, std::move(*hit), conditions, all_equalities);
    }
  }

  // One equality index covers one condition, so its hit is exact only when that equality is the
  // entire table. With two equalities the first index that answers supplies candidates and the
  // second condition is tested on them.
  const bool lone = eqs.size() == 1 && only_condition;
  for (const Equality& eq : eqs) {
    if (auto hit = index_lookup_for_predicate(graph, node_type, *eq.name, *eq.value)) {
      return answer(context, std::move(*hit), conditions, lone);
    }
  }

  const InternedKey type_key = InternedKey::of(node_type);
  for (const Equality& eq : eqs) {
    // Backend string indexes are probed with string keys under a stored property name, so pseudo
    // properties and values of other kinds are passed over.
    if (is_pseudo_property(*eq.name) || eq.value->kind() != ValueKind::String) continue;
    const auto keys = index_probe_keys(*eq.value);
    auto united = stored_index_union(graph, *eq.name, *keys);
    if (!united) continue;
    // The index is not tied to a type, so the hit is narrowed to this one before any remaining
    // conditions are tested.
    return answer(context, of_primary_type(graph, std::move(*united), type_key), conditions, lone);
  }

  for (const auto& [property, condition] : conditions) {
    const auto* prefix = std::get_if<C::StartsWith>(&condition.kind);
    if (prefix == nullptr || is_pseudo_property(property)) continue;
    if (auto hit = index_lookup_prefix_any(graph.backend, property, prefix->text)) {
      return answer(context, of_primary_type(graph, std::move(*hit), type_key), conditions,
                    only_condition);
    }
  }

  for (const auto& [property, condition] : conditions) {
    if (!is_range(condition)) continue;
    // An unset bound leaves that side open: x > 5 gives a lower bound of 5, exclusive, and no
    // upper bound, while a Range condition sets both.
    std::optional<RangeBound> lower;
    std::optional<RangeBound> upper;
    std::visit(Overloaded{
                   [&](const C::GreaterThan& c) {
                     lower = RangeBound{c.value, false};
                   },
                   [&](const C::GreaterOrEqual& c) {
                     lower = RangeBound{c.value, true};
                   },
                   [&](const C::LessThan& c) {
                     upper = RangeBound{c.value, false};
                   },
                   [&](const C::LessOrEqual& c) {
                     upper = RangeBound{c.value, true};
                   },
                   [&](const C::Range& c) {
                     lower = RangeBound{c.lower, c.lower_inclusive};
                     upper = RangeBound{c.upper, c.upper_inclusive};
                   },
                   [](const auto&) {},
               },
               condition.kind);
    if (auto hit = range_index_lookup(graph, node_type, property, lower, upper)) {
      // Passed as not exact even for a lone range, so the nodes are always tested against the
      // conditions again.
      return answer(context, std::move(*hit), conditions, false);
    }
  }
  // None, unlike an empty list, tells the caller that no index served the conditions and another
  // source must be tried.
  return std::optional<Nodes>();
}

}  // namespace tarnel::engine::cypher

/*
 * Estimates how many rows a node pattern yields and, from that and edge counts, what a MATCH
 * clause or a walk along a pattern costs. Node estimates try the id first, then property indexes,
 * and fall back to fixed or statistics-based fractions of the type count. Clause and walk costs
 * return none when part of the pattern cannot be priced, and the caller needs another rule then.
 * Integer sums saturate at the 64-bit maximum, so a huge estimate stays huge and does not wrap to
 * a small one.
 */
#include "engine/graph/cypher/optimizer/join_order/row_estimates.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>
#include <variant>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/core/id_lookup.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Comparing with kMax - b tests for overflow without causing it.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

// The zero check comes first because kMax / a would otherwise divide by zero.
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMax / a) return kMax;
  return a * b;
}

std::uint64_t secondary_count(const DirGraph& graph, const std::string& label) {
  if (!graph.has_secondary_labels) return 0;
  const auto it = graph.secondary_labels.find(InternedKey::of(label));
  return it == graph.secondary_labels.end() ? 0 : it->second.size();
}

std::uint64_t listed_count(const DirGraph& graph, const std::string& type) {
  const auto list = type_index_lookup(graph.type_index, type);
  return list ? list->size() : 0;
}

// The listed values without repeats (by value equality), in list order.
std::vector<const Value*> distinct_values(const MembershipSet& set) {
  std::unordered_set<Value, ValueHash, ValueEq> seen;
  std::vector<const Value*> out;
  for (const Value& v : set.values) {
    if (seen.insert(v).second) out.push_back(&v);
  }
  return out;
}

// A list holding only null is not empty by this test, so it does not lead to the zero-row answer.
bool is_empty_list(const MembershipSet& set) { return set.values.empty() && !set.has_null; }

// Answers from a condition on id, or gives none when there is no such condition or it is neither
// an equality nor an IN. The argument b is the number of nodes that carry the type as a secondary
// label; it is added in full, so an equality on a type with b = 4 yields 5.
std::optional<std::uint64_t> identity_shortcut(const NodePattern& node,
                                               const PropertyConditions& conditions,
                                               const DirGraph& graph, std::uint64_t b) {
  const auto it = conditions.find("id");
  if (it == conditions.end()) return std::nullopt;
  const PropertyCondition::Kind& kind = it->second.kind;
  if (std::holds_alternative<PropertyCondition::Equals>(kind) ||
      std::holds_alternative<PropertyCondition::EqualsParam>(kind)) {
    return add_sat(b, 1);
  }
  const auto* in = std::get_if<PropertyCondition::In>(&kind);
  if (in == nullptr) return std::nullopt;
  if (is_empty_list(in->set)) return 0;
  const std::vector<const Value*> values = distinct_values(in->set);
  if (!node.node_type) return values.size();
  // Collecting node indexes in a set counts a node once even if two values find it, and values
  // that find nothing add nothing. For the list 1, 1, 2, 99 with no node 99 and b = 0, three
  // distinct values give 2 rows.
  std::unordered_set<std::uint32_t> found;
  for (const Value* v : values) {
    if (const auto hit = lookup_node_by_id(graph, *node.node_type, *v)) found.insert(*hit);
  }
  return add_sat(b, found.size());
}

// The first condition that an index can answer decides the estimate and the remaining ones are
// ignored. An equality yields at least 1 row, but an IN whose values all miss can yield 0.
std::optional<std::uint64_t> index_shortcut(const std::string& type,
                                            const PropertyConditions& conditions,
                                            const DirGraph& graph, std::uint64_t b) {
  for (const auto& [key, condition] : conditions) {
    if (const auto* eq = std::get_if<PropertyCondition::Equals>(&condition.kind)) {
      if (const auto hits = index_lookup_for_predicate(graph, type, key, eq->value)) {
        return std::max<std::uint64_t>(add_sat(b, hits->size()), 1);
      }
    } else if (const auto* in = std::get_if<PropertyCondition::In>(&condition.kind)) {
      if (is_empty_list(in->set)) return 0;
      if (!resolve_stored_property_name(graph, type, key)) continue;
      std::unordered_set<std::uint32_t> nodes;
      bool answered = true;
      for (const Value* v : distinct_values(in->set)) {
        const auto hits = index_lookup_for_predicate(graph, type, key, *v);
        if (!hits) {
          // A partial union would understate the rows, so one value without an index answer drops
          // this condition and the search goes on to the next.
          answered = false;
          break;
        }
        nodes.insert(hits->begin(), hits->end());
      }
      if (answered) return add_sat(b, nodes.size());
    }
  }
  return std::nullopt;
}

// Only an equality on id anchors a pattern; an IN on id does not.
bool is_id_anchor(const PatternElement& element) {
  const NodePattern* node = element.node();
  if (node == nullptr || !node->properties) return false;
  const auto it = node->properties->find("id");
  return it != node->properties->end() &&
         (std::holds_alternative<PropertyCondition::Equals>(it->second.kind) ||
          std::holds_alternative<PropertyCondition::EqualsParam>(it->second.kind));
}

// Null also covers a position past the end, so callers may ask for i + 1 unchecked.
const std::string* node_type_at(const Pattern& pattern, std::size_t i) {
  if (i >= pattern.elements.size()) return nullptr;
  const NodePattern* node = pattern.elements[i].node();
  return node != nullptr && node->node_type ? &*node->node_type : nullptr;
}

std::uint64_t connectivity_count(const std::vector<ConnectivityTriple>& triples,
                                 const std::string& src, const std::string& conn,
                                 const std::string& tgt) {
  for (const ConnectivityTriple& t : triples) {
    if (t.src == src && t.conn == conn && t.tgt == tgt) return t.count;
  }
  // A triple that is not listed counts as zero relationships.
  return 0;
}

// The node pattern's type count when it names one plain type, else none.
std::optional<std::uint64_t> plain_type_count(const NodePattern& node, const DirGraph& graph) {
  // Rejects nodes whose label is a choice, a combination or a parameter, since one type count
  // would not describe them.
  if (!node.node_type || node.alt_labels || !node.extra_labels.empty() ||
      !node.label_params.empty() || node.node_type->starts_with("$")) {
    return std::nullopt;
  }
  return add_sat(listed_count(graph, *node.node_type), secondary_count(graph, *node.node_type));
}

// The one connection type of a single-hop edge, else none.
const std::string* single_hop_type(const EdgePattern& edge) {
  if (edge.var_length || !edge.connection_type || !edge.type_params.empty()) return nullptr;
  if (edge.connection_types && edge.connection_types->size() != 1) return nullptr;
  if (edge.connection_type->starts_with("$")) return nullptr;
  return &*edge.connection_type;
}

}  // namespace

std::uint64_t estimate_node_pattern_rows(const NodePattern& node, const DirGraph& graph) {
  // Label alternatives are summed, so a node under two of them counts twice, and property
  // conditions are not looked at on this path. The result is at least 1.
  if (node.alt_labels) {
    std::uint64_t total = 0;
    if (node.alt_labels->empty()) return 1;
    for (const std::string& label : *node.alt_labels) {
      total = add_sat(total, count_nodes_of_type(graph, label));
    }
    return std::max<std::uint64_t>(total, 1);
  }
  std::uint64_t c = 0;
  std::uint64_t b = 0;
  if (node.node_type) {
    b = secondary_count(graph, *node.node_type);
    c = add_sat(listed_count(graph, *node.node_type), b);
  } else {
    c = backend_node_count(graph.backend);
  }
  if (!node.properties || node.properties->empty()) {
    // An untyped node without conditions is unbounded and not the node count, which ranks it
    // behind typed starts.
    return node.node_type ? std::max<std::uint64_t>(c, 1) : kUnboundedRows;
  }
  const PropertyConditions& conditions = *node.properties;
  // Exact lookups come before the fractions below, and their answer is returned as it is, even
  // when it is 0.
  if (const auto rows = identity_shortcut(node, conditions, graph, b)) return *rows;
  if (node.node_type) {
    if (const auto rows = index_shortcut(*node.node_type, conditions, graph, b)) return *rows;
  }
  std::uint64_t h = c;
  // A tenth of the type rounded up, written without c + 9, which could overflow. It is the least
  // an IN condition may leave.
  const std::uint64_t floor = c / 10 + (c % 10 != 0 ? 1 : 0);
  for (const auto& [key, condition] : conditions) {
    // The distinct-value count of (type, key), 0 when no statistics exist.
    std::uint64_t distinct = 0;
    bool has_stats = false;
    if (node.node_type) {
      if (const auto stats = cached_property_stats(graph, *node.node_type, key)) {
        distinct = *stats;
        has_stats = true;
      }
    }
    if (std::holds_alternative<PropertyCondition::Equals>(condition.kind) ||
        std::holds_alternative<PropertyCondition::EqualsParam>(condition.kind)) {
      // Assumes values are spread evenly. Of 1000 nodes, 50 distinct values leave 20; without
      // statistics a hundredth is taken, leaving 10. The conditions are applied one after another
      // to the shrinking h.
      h /= has_stats ? std::max<std::uint64_t>(distinct, 1) : 100;
    } else if (const auto* in = std::get_if<PropertyCondition::In>(&condition.kind)) {
      if (is_empty_list(in->set)) return 0;
      const std::uint64_t u = distinct_values(in->set).size();
      std::uint64_t w = h / 10;
      if (has_stats) {
        const std::uint64_t d = std::max<std::uint64_t>(distinct, 1);
        const std::uint64_t product = mul_sat(std::min(distinct, u), h);
        // The share of distinct values listed, rounded up: of 1000 nodes with 50 distinct values,
        // 10 listed values give 10000 / 50 = 200. Three values give 60, which the floor lifts to
        // 100.
        w = product / d + (product % d != 0 ? 1 : 0);
      }
      h = std::max({w, floor, std::uint64_t{1}});
    } else {
      h /= 10;
    }
  }
  // Repeated division can reach 0, and a start node is never priced below one row here.
  return std::max<std::uint64_t>(h, 1);
}

std::uint64_t estimate_start_node_rows(const NodePattern& node, const DirGraph& graph,
                                       const NameSet& bound) {
  // A variable that already has a value stands for one node per incoming row, whatever its label
  // and conditions.
  if (node.variable && bound.contains(*node.variable)) return 1;
  return estimate_node_pattern_rows(node, graph);
}

// Sums the relationship counts of all edges in all patterns of the clause. Each pattern needs an
// edge and an id equality on its first or last node; one pattern that fails this leaves the whole
// clause without an estimate.
std::optional<std::uint64_t> estimate_match_clause_cost(
    const MatchClause& match, const NameTable<std::uint64_t>& type_counts,
    const std::vector<ConnectivityTriple>* connectivity) {
  std::uint64_t total = 0;
  for (const Pattern& pattern : match.patterns) {
    if (pattern.elements.size() < 3) return std::nullopt;
    if (!is_id_anchor(pattern.elements.front()) && !is_id_anchor(pattern.elements.back())) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < pattern.elements.size(); ++i) {
      const EdgePattern* edge = pattern.elements[i].edge();
      if (edge == nullptr) continue;
      std::vector<std::string> types;
      if (edge->connection_types && !edge->connection_types->empty()) {
        for (const std::string& t : *edge->connection_types) {
          // A type written twice in an alternative is counted once.
          if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
        }
      } else if (edge->connection_type) {
        types.push_back(*edge->connection_type);
      } else {
        return std::nullopt;
      }
      const std::string* left = i > 0 ? node_type_at(pattern, i - 1) : nullptr;
      const std::string* right = node_type_at(pattern, i + 1);
      for (const std::string& t : types) {
        if (connectivity != nullptr && left != nullptr && right != nullptr) {
          // Both orientations are added, so the direction written in the pattern plays no part in
          // this cost.
          const std::uint64_t k = add_sat(connectivity_count(*connectivity, *left, t, *right),
                                          connectivity_count(*connectivity, *right, t, *left));
          // When both end types are known and the triples list 40 relationships between them, 40
          // is added. With no such triple the count of the whole type is used, so the edge does
          // not look free.
          if (k > 0) {
            total = add_sat(total, k);
            continue;
          }
        }
        const auto it = type_counts.find(t);
        if (it == type_counts.end()) return std::nullopt;
        total = add_sat(total, it->second);
      }
    }
  }
  return total;
}

// Adds up the expected rows after each hop, starting from either end of the pattern. Each node
// needs one plain type and each edge one type over a single hop, otherwise there is no estimate.
// Doubles are used because the expected rows can drop below one.
std::optional<double> estimate_walk_cost(const Pattern& pattern, bool from_front,
                                         const DirGraph& graph, const NameSet& bound,
                                         const std::vector<ConnectivityTriple>& connectivity) {
  const std::vector<PatternElement>& elements = pattern.elements;
  if (elements.size() < 3 || elements.size() % 2 == 0) return std::nullopt;
  // Maps a step of the walk to an element, so the loop below reads the same in both directions.
  const auto at = [&](std::size_t step) -> const PatternElement& {
    return elements[from_front ? step : elements.size() - 1 - step];
  };
  const NodePattern* start = at(0).node();
  if (start == nullptr || !plain_type_count(*start, graph)) return std::nullopt;
  double rows = static_cast<double>(estimate_start_node_rows(*start, graph, bound));
  double cost = rows;
  for (std::size_t step = 1; step + 1 < elements.size(); step += 2) {
    const NodePattern* from = at(step - 1).node();
    const EdgePattern* edge = at(step).edge();
    const NodePattern* to = at(step + 1).node();
    if (from == nullptr || edge == nullptr || to == nullptr) return std::nullopt;
    const std::string* type = single_hop_type(*edge);
    const std::optional<std::uint64_t> from_count = plain_type_count(*from, graph);
    const std::optional<std::uint64_t> to_count = plain_type_count(*to, graph);
    if (type == nullptr || !from_count || !to_count) return std::nullopt;
    // Walking backwards an outgoing edge of the pattern is crossed from its target.
    PatternDirection walk = edge->direction;
    if (!from_front && walk != PatternDirection::Both) {
      walk = walk == PatternDirection::Outgoing ? PatternDirection::Incoming
                                                : PatternDirection::Outgoing;
    }
    std::uint64_t edges = 0;
    // Outgoing edges count triples from the near type to the far one, incoming the reverse; an
    // edge without direction fails neither test and adds both.
    if (walk != PatternDirection::Incoming) {
      edges =
          add_sat(edges, connectivity_count(connectivity, *from->node_type, *type, *to->node_type));
    }
    if (walk != PatternDirection::Outgoing) {
      edges =
          add_sat(edges, connectivity_count(connectivity, *to->node_type, *type, *from->node_type));
    }
    // The average number of matching edges per node of the near type; the maximum with 1 avoids
    // dividing by zero for an empty type.
    const double fan_out =
        static_cast<double>(edges) / static_cast<double>(std::max<std::uint64_t>(*from_count, 1));
    rows *= fan_out;
    // The rows are added before the far node's filter, because each edge is crossed before its
    // target can be tested. Starting at 10 rows with 500 edges over 100 nodes, the hop yields 50
    // rows and the cost becomes 60. If 2 of 200 far nodes match, 0.5 rows go on to the next hop.
    cost += rows;
    // The far node's own conditions keep the share of its type that they match.
    const double matched =
        to->variable && bound.contains(*to->variable)
            ? 1.0
            : static_cast<double>(std::min(estimate_node_pattern_rows(*to, graph), *to_count));
    rows *= matched / static_cast<double>(std::max<std::uint64_t>(*to_count, 1));
  }
  return cost;
}

}  // namespace tarnel::engine::cypher

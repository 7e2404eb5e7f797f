/*
 * Checks the labels, relationship types and arrow directions of a query's patterns against the
 * graph's tables. `walk_lint_patterns` goes through the clauses, including nested queries and
 * EXISTS predicates, and passes each path to `validate_property_references`, which records
 * findings in the shared `PatternLintContext`. The context's `seen_keys` set spans the whole walk,
 * so a repeated finding is kept once. `pattern_lint_warnings` turns the collected names into text
 * and is meant to run after the walk.
 */
#include "engine/graph/cypher/binder/lint_patterns.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/closest_name.h"
#include "engine/graph/cypher/binder/predicate_leaves.h"
#include "engine/graph/cypher/binder/schema_names.h"

namespace tarnel::engine::cypher {
namespace {

const records::ConnectionTypeMetadata& connection_types(const DirGraph& graph) {
  return *graph.declarations.connection_types;
}

bool relationship_type_known(const DirGraph& graph, const std::string& name) {
  return connection_types(graph).contains(name);
}

// `seen_keys` serves three kinds of finding, told apart by the prefixes "L:", "R:" and "D:".
// Without them, an unknown label and an unknown relationship type of the same name would suppress
// each other.
void record_label(PatternLintContext& context, const std::string& label) {
  if (context.seen_keys.insert(fmt::format("L:{}", label)).second) {
    context.unknown_labels.push_back(label);
  }
}

void lint_node(PatternLintContext& context, const NodePattern& node) {
  if (node.alt_labels) {
    const auto& alternatives = *node.alt_labels;
    // Alternatives need only one match, so a single known label silences the whole group:
    // `(n:Person|Ghost)` gives no finding if Person is known. If none is known, each of them is
    // recorded.
    if (first_known_name(CandidateNames{std::nullopt, {}, &alternatives, {}}, context.graph))
      return;
    for (const std::string& label : alternatives) record_label(context, label);
    return;
  }
  // Labels written together must all hold, so each is judged by itself and `(n:Person:Ghost)`
  // reports Ghost even though Person is known.
  if (node.node_type && !node_label_known(context.graph, *node.node_type)) {
    record_label(context, *node.node_type);
  }
  for (const std::string& label : node.extra_labels) {
    if (!node_label_known(context.graph, label)) record_label(context, label);
  }
}

// The single type followed by the entries of the type list, repeats kept.
std::vector<const std::string*> named_types(const EdgePattern& edge) {
  // The pointers refer to strings inside `edge` and are valid only as long as it is. An arrow
  // without a type gives an empty list.
  std::vector<const std::string*> names;
  if (edge.connection_type) names.push_back(&*edge.connection_type);
  if (edge.connection_types) {
    for (const std::string& name : *edge.connection_types) names.push_back(&name);
  }
  return names;
}

// Works in two passes, because every unknown type is stored with the full list of known types
// beside it, including those written after it. For `[:GHOST|KNOWS|KNOWS]` with only KNOWS known,
// the first pass yields the alternatives {KNOWS} and the second records GHOST with them.
void lint_edge(PatternLintContext& context, const EdgePattern& edge) {
  const std::vector<const std::string*> names = named_types(edge);
  std::vector<std::string> alternatives;
  bool all_known = true;
  for (const std::string* name : names) {
    if (relationship_type_known(context.graph, *name)) {
      if (std::find(alternatives.begin(), alternatives.end(), *name) == alternatives.end()) {
        alternatives.push_back(*name);
      }
    } else {
      all_known = false;
    }
  }
  // Also the way out for an arrow without types, where the loop never ran and the flag is still
  // true.
  if (all_known) return;
  // A path such as `*0..3` may have no edge at all, so it can match even when its type does not
  // exist; the flag later selects a milder warning.
  const bool zero_length = edge.var_length && edge.var_length->first == 0;
  for (const std::string* name : names) {
    if (relationship_type_known(context.graph, *name)) continue;
    // The key is the name alone, so the alternatives and the zero-length flag kept are those of
    // the first edge pattern that used the type.
    if (context.seen_keys.insert(fmt::format("R:{}", *name)).second) {
      context.unknown_relationship_types.push_back(
          UnknownRelationshipType{*name, alternatives, zero_length});
    }
  }
}

// Whether every one of `types` has known endpoints and runs only target → source.
bool runs_reversed(const DirGraph& graph, const std::vector<std::string>& types,
                   std::string_view source, std::string_view target) {
  // Suppose WORKS_AT has sources {Person} and targets {Company}. For source Company and target
  // Person the forward test fails and the swapped one holds, so the type runs reversed. A single
  // type that does not fit this makes the whole answer false, because its edges might still match.
  const auto& table = connection_types(graph);
  for (const std::string& type : types) {
    const auto it = table.find(type);
    if (it == table.end()) return false;
    const auto& sources = it->second.source_types;
    const auto& targets = it->second.target_types;
    // Without recorded endpoints there is no evidence of a direction, so no claim is made.
    if (sources.empty() || targets.empty()) return false;
    const std::string s(source);
    const std::string t(target);
    // Comes before the swapped test, so a type that runs both ways, or one between nodes of the
    // same type, is never called reversed.
    if (sources.contains(s) && targets.contains(t)) return false;
    if (!(sources.contains(t) && targets.contains(s))) return false;
  }
  // An empty `types` list also arrives here and gives true, so the caller has to rule it out
  // first.
  return true;
}

void check_direction(PatternLintContext& context, const NodePattern& first, const EdgePattern& edge,
                     const NodePattern& last) {
  // A variable-length path passes through nodes whose types the pattern does not give, and an
  // undirected edge matches either way, so neither has an arrow to judge.
  if (edge.var_length || edge.direction == PatternDirection::Both) return;
  const bool outgoing = edge.direction == PatternDirection::Outgoing;
  // For an incoming arrow the written order is swapped, so `(a)<-[:T]-(b)` is checked as b → a,
  // just like `(b)-[:T]->(a)`.
  const NodePattern& source_node = outgoing ? first : last;
  const NodePattern& target_node = outgoing ? last : first;
  const auto source = effective_node_type(source_node, context.bindings, context.graph);
  if (!source) return;
  const auto target = effective_node_type(target_node, context.bindings, context.graph);
  if (!target) return;
  std::vector<std::string> types;
  for (const std::string* name : named_types(edge)) {
    // Repeats are dropped so that `[:A|A]` counts as one type, both in the joined text and in the
    // choice of wording below.
    if (std::find(types.begin(), types.end(), *name) == types.end()) types.push_back(*name);
  }
  if (types.empty() || !runs_reversed(context.graph, types, *source, *target)) return;

  std::string types_text;
  for (const std::string& type : types) {
    if (!types_text.empty()) types_text += " or ";
    types_text += fmt::format("'{}'", type);
  }
  // The key holds the types in written order and the normalized endpoints, so the same reversed
  // step is reported once whichever way its arrow was drawn.
  if (!context.seen_keys.insert(fmt::format("D:{}:{}:{}", types_text, *source, *target)).second) {
    return;
  }
  const std::string quantifier = types.size() == 1
                                     ? fmt::format("every {} relationship", types_text)
                                     : std::string("every one of them");
  // For the WORKS_AT case the text says that the MATCH traverses it as Company → Person, but every
  // 'WORKS_AT' relationship runs Person → Company.
  context.direction_warnings.push_back(
      fmt::format("MATCH traverses {} as {} \u2192 {}, but {} runs {} \u2192 {} \u2014 this "
                  "pattern matches no edges. Reverse the arrow?",
                  types_text, *source, *target, quantifier, *target, *source));
}

void lint_pattern_list(PatternLintContext& context, const std::vector<Pattern>& patterns) {
  for (const Pattern& pattern : patterns) validate_property_references(context, pattern.elements);
}

// Sorting makes the candidate order, and with it the input of the name hints, independent of how
// the map iterates.
template <class Map>
std::vector<std::string> sorted_keys(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

// Takes the elements of one path, first each node and edge alone, then each arrow together with
// its two neighbours. Only labels, types and directions are examined.
void validate_property_references(PatternLintContext& context,
                                  const std::vector<PatternElement>& elements) {
  for (const PatternElement& element : elements) {
    if (const NodePattern* node = element.node()) {
      if (context.check_labels) lint_node(context, *node);
    } else if (const EdgePattern* edge = element.edge()) {
      if (context.check_relationship_types) lint_edge(context, *edge);
    }
  }
  if (!context.check_relationship_types || elements.size() < 3) return;
  // The window moves one element at a time: in `(a)-[r]->(b)-[s]->(c)` it finds a node, edge, node
  // triple at 0 and 2, while the one at 1 starts with an edge and is skipped. Adding 2 to `i`
  // avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 2 < elements.size(); ++i) {
    const NodePattern* first = elements[i].node();
    const EdgePattern* edge = elements[i + 1].edge();
    const NodePattern* last = elements[i + 2].node();
    if (first && edge && last) check_direction(context, *first, *edge, *last);
  }
}

// Only EXISTS leaves carry patterns. Their own WHERE is walked by recursion, which reaches an
// EXISTS nested inside another.
void walk_lint_predicate_patterns(const Predicate& predicate, PatternLintContext& context) {
  for_each_predicate_leaf(predicate, [&](const Predicate& p) {
    if (const auto* exists = p.as<Predicate::Exists>()) {
      lint_pattern_list(context, exists->patterns);
      if (exists->where_clause) walk_lint_predicate_patterns(**exists->where_clause, context);
    }
    return true;
  });
}

void walk_lint_patterns(const std::vector<Clause>& clauses, PatternLintContext& context) {
  for (const Clause& clause : clauses) {
    const MatchClause* match = nullptr;
    if (const auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (const auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match) {
      lint_pattern_list(context, match->patterns);
      if (match->where_clause)
        walk_lint_predicate_patterns(match->where_clause->predicate, context);
    } else if (const auto* where = clause.as<Clause::Where>()) {
      walk_lint_predicate_patterns(where->clause.predicate, context);
    } else if (const auto* filter = clause.as<Clause::Filter>()) {
      walk_lint_predicate_patterns(filter->clause.predicate, context);
    } else if (const auto* with = clause.as<Clause::With>()) {
      if (with->clause.where_clause) {
        walk_lint_predicate_patterns(with->clause.where_clause->predicate, context);
      }
    } else if (const auto* united = clause.as<Clause::Union>()) {
      // Both UNION sides and CALL bodies go on with the same context, so an unknown label used on
      // two sides yields one warning.
      walk_lint_patterns(united->clause.query->clauses, context);
    } else if (const auto* call = clause.as<Clause::CallSubquery>()) {
      walk_lint_patterns(call->body->clauses, context);
    }
  }
}

// The order is fixed: labels, then relationship types, then directions, each in the order
// recorded. The context is only read.
std::vector<std::string> pattern_lint_warnings(const PatternLintContext& context) {
  std::vector<std::string> warnings;
  // The candidate names serve the hints alone, so they are gathered only when there is an unknown
  // label to explain.
  if (!context.unknown_labels.empty()) {
    // The metadata's keys in byte order (the table keeps none), then the type index's names.
    std::vector<std::string> candidates = sorted_keys(*context.graph.node_type_metadata);
    for (const std::string_view name : collect_node_type_names(context.graph.type_index)) {
      candidates.emplace_back(name);
    }
    for (const std::string& label : context.unknown_labels) {
      warnings.push_back(fmt::format(
          "MATCH references unknown node label '{}' \u2014 the graph has no such type, so this "
          "pattern returns no rows.{}",
          label, closest_name_hint(label, candidates)));
    }
  }
  if (!context.unknown_relationship_types.empty()) {
    const std::vector<std::string> candidates = sorted_keys(connection_types(context.graph));
    for (const UnknownRelationshipType& unknown : context.unknown_relationship_types) {
      const std::string hint = closest_name_hint(unknown.name, candidates);
      // Known alternatives take precedence over the zero-length case: `[:GHOST|KNOWS*0..2]` is
      // worded as still returning rows via 'KNOWS'. Only an edge with neither gets the "returns no
      // rows" text.
      if (!unknown.alternatives.empty()) {
        std::string joined;
        for (const std::string& alternative : unknown.alternatives) {
          if (!joined.empty()) joined += ", ";
          joined += fmt::format("'{}'", alternative);
        }
        warnings.push_back(fmt::format(
            "MATCH references unknown relationship type '{}' \u2014 the graph has no such edge "
            "type, so that branch matches no edges; the pattern can still return rows via {}.{}",
            unknown.name, joined, hint));
      } else if (unknown.zero_length) {
        warnings.push_back(fmt::format(
            "MATCH references unknown relationship type '{}' \u2014 the graph has no such edge "
            "type, so no relationship matches; the pattern can still return its zero-length "
            "path.{}",
            unknown.name, hint));
      } else {
        warnings.push_back(fmt::format(
            "MATCH references unknown relationship type '{}' \u2014 the graph has no such edge "
            "type, so this pattern returns no rows.{}",
            unknown.name, hint));
      }
    }
  }
  warnings.insert(warnings.end(), context.direction_warnings.begin(),
                  context.direction_warnings.end());
  return warnings;
}

}  // namespace tarnel::engine::cypher

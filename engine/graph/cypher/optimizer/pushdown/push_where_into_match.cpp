#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/optimizer/pushdown/pushdown_passes.h"
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

// What the clauses before the MATCH being rewritten have bound: the node variables of the MATCH
// and OPTIONAL MATCH clauses, and the names WITH items, UNWIND and LOAD CSV introduce. The pass
// brings both sets forward one clause at a time, so a query of many clauses costs time linear in
// its length.
struct EarlierNames {
  NameSet match_nodes;
  NameSet projected;

  void add(const Clause& clause) {
    const MatchClause* match = nullptr;
    if (const auto* m = clause.as<Clause::Match>()) match = &m->clause;
    if (const auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
    if (match != nullptr) {
      for (NodeBinding& b : match_node_bindings(match->patterns)) {
        match_nodes.insert(std::move(b.variable));
      }
    } else if (const auto* with = clause.as<Clause::With>()) {
      for (const ReturnItem& item : with->clause.items) {
        if (auto name = projection_output_name(item)) projected.insert(std::move(*name));
      }
    } else if (const auto* unwind = clause.as<Clause::Unwind>()) {
      projected.insert(unwind->clause.alias);
    } else if (const auto* load = clause.as<Clause::LoadCsv>()) {
      projected.insert(load->clause.variable);
    }
  }
};

// Pushes what it can of `predicate` into `patterns`, the patterns of a MATCH after the clauses
// `earlier` describes. None when nothing was pushed or the patterns could not take every
// condition; else the remainder to test, itself none when nothing is left.
std::optional<std::optional<Predicate>> push_into(EarlierNames& earlier,
                                                  std::vector<Pattern>& patterns,
                                                  const Predicate& predicate,
                                                  const OptimizerContext& context) {
  const NodeBindings bindings = match_node_bindings(patterns);
  // The outer node variables are the earlier ones that this MATCH does not bind again: they leave
  // the set for the split and come back after it.
  std::vector<std::string> rebound;
  for (const NodeBinding& b : bindings) {
    if (earlier.match_nodes.erase(b.variable) > 0) rebound.push_back(b.variable);
  }
  PushdownPlan plan =
      split_pushable_predicates(predicate, bindings, earlier.match_nodes, earlier.projected,
                                context.parameters, inline_property_pairs(patterns));
  for (std::string& name : rebound) earlier.match_nodes.insert(std::move(name));
  if (!plan.pushes_anything() || !apply_pushdown(patterns, plan)) return std::nullopt;
  return std::move(plan.residual);
}

}  // namespace

void push_where_into_match(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  EarlierNames earlier;
  for (std::size_t i = 0; i < clauses.size(); earlier.add(clauses[i]), ++i) {
    if (auto* optional = clauses[i].as<Clause::OptionalMatch>();
        optional && optional->clause.where_clause) {
      MatchClause& match = optional->clause;
      const Predicate predicate = match.where_clause->predicate;
      auto remainder = push_into(earlier, match.patterns, predicate, context);
      if (remainder && *remainder) match.where_clause->predicate = std::move(**remainder);
      continue;
    }
    MatchClause* match = nullptr;
    if (auto* m = clauses[i].as<Clause::Match>()) match = &m->clause;
    if (auto* m = clauses[i].as<Clause::OptionalMatch>()) match = &m->clause;
    if (match == nullptr || i + 1 >= clauses.size()) continue;
    auto* where = clauses[i + 1].as<Clause::Where>();
    if (where == nullptr) continue;
    const Predicate predicate = where->clause.predicate;
    auto remainder = push_into(earlier, match->patterns, predicate, context);
    if (remainder && *remainder) where->clause.predicate = std::move(**remainder);
  }
}

}  // namespace tarnel::engine::cypher

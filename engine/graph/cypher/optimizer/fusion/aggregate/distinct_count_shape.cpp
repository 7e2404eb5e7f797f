/*
 * Replaces a leading MATCH, optional WHERE and RETURN of counts, at least one of them DISTINCT, by
 * one fused aggregate clause. `fuse_distinct_counts` finds the run and `distinct_counts_fit`
 * judges it: the pattern must be a simple chain, and each AND part of the condition must concern a
 * single node. The query is edited only after all tests have passed, so a rejected query stays as
 * it was.
 */
#include "engine/graph/cypher/optimizer/fusion/aggregate/distinct_count_shape.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// Counted in relationships: four hops are 2 * 4 + 1 = 9 pattern elements.
constexpr std::size_t kMaxDistinctHops = 4;

// Such a call may give a new value each time, so evaluating it once per node could differ from
// evaluating it once per row.
bool random_function(const std::string& name) {
  return name == "rand" || name == "random" || name == "randomuuid";
}

// An expression whose value depends only on the node the variables stand for: no aggregate, no
// subquery, no random number, no comprehension variables.
bool node_expression(const Expression& e) {
  using E = Expression;
  if (e.is<E::PropertyAccess>() || e.is<E::Variable>() || e.is<E::Literal>() ||
      e.is<E::Parameter>()) {
    return true;
  }
  if (const auto* call = e.as<E::FunctionCall>()) {
    if (call->distinct || random_function(call->name) || is_aggregate_function_name(call->name)) {
      return false;
    }
    for (const Expression& arg : call->args) {
      if (!node_expression(arg)) return false;
    }
    return true;
  }
  const auto both = [](const Box<Expression>& l, const Box<Expression>& r) {
    return node_expression(*l) && node_expression(*r);
  };
  if (const auto* x = e.as<E::Add>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Subtract>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Multiply>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Divide>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Modulo>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Concat>()) return both(x->left, x->right);
  if (const auto* x = e.as<E::Negate>()) return node_expression(*x->operand);
  if (const auto* x = e.as<E::ListLiteral>()) {
    for (const Expression& item : x->items) {
      if (!node_expression(item)) return false;
    }
    return true;
  }
  // Kinds not listed above are refused, so a new expression kind stays out of the fusion until it
  // is added here.
  return false;
}

}  // namespace

// Accepts a predicate when all the operands it checks pass `node_expression`, descending through
// AND, OR, XOR and NOT; kinds not listed are refused. It does not look at how many variables
// occur, which `part_variable` settles separately.
bool node_predicate(const Predicate& p) {
  using P = Predicate;
  if (const auto* x = p.as<P::Comparison>()) {
    return node_expression(x->left) && node_expression(x->right);
  }
  if (const auto* x = p.as<P::And>()) return node_predicate(*x->left) && node_predicate(*x->right);
  if (const auto* x = p.as<P::Or>()) return node_predicate(*x->left) && node_predicate(*x->right);
  if (const auto* x = p.as<P::Xor>()) return node_predicate(*x->left) && node_predicate(*x->right);
  if (const auto* x = p.as<P::Not>()) return node_predicate(*x->operand);
  if (const auto* x = p.as<P::IsNull>()) return node_expression(x->operand);
  if (const auto* x = p.as<P::IsNotNull>()) return node_expression(x->operand);
  if (const auto* x = p.as<P::In>()) {
    if (!node_expression(x->expr)) return false;
    for (const Expression& item : x->list) {
      if (!node_expression(item)) return false;
    }
    return true;
  }
  if (const auto* x = p.as<P::InLiteralSet>()) return node_expression(x->expr);
  if (const auto* x = p.as<P::InExpression>()) {
    return node_expression(x->expr) && node_expression(x->list_expr);
  }
  if (const auto* x = p.as<P::StartsWith>()) {
    return node_expression(x->expr) && node_expression(x->pattern);
  }
  if (const auto* x = p.as<P::EndsWith>()) {
    return node_expression(x->expr) && node_expression(x->pattern);
  }
  if (const auto* x = p.as<P::Contains>()) {
    return node_expression(x->expr) && node_expression(x->pattern);
  }
  if (const auto* x = p.as<P::LabelCheck>()) return !x->label_param;
  return false;
}

namespace {

// The chain's node variables, or none when the pattern is not a chain of the shape.
std::optional<NameSet> chain_node_variables(const MatchClause& match) {
  // The clause must be one bare pattern: a second pattern, a path assignment, node anchors or a
  // limit hint each rule it out.
  if (match.patterns.size() != 1 || !match.path_assignments.empty() ||
      !match.node_anchors.empty() || match.limit_hint) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& elements = match.patterns.front().elements;
  // A chain of n hops has 2n + 1 elements, so 3, 5, 7 and 9 pass. An even count cannot both start
  // and end with a node.
  if (elements.size() < 3 || elements.size() % 2 == 0 ||
      elements.size() > 2 * kMaxDistinctHops + 1) {
    return std::nullopt;
  }
  NameSet nodes;
  NameSet all;
  std::vector<std::string> types;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::optional<std::string>* variable = nullptr;
    if (i % 2 == 0) {
      const NodePattern* node = elements[i].node();
      if (node == nullptr || !node->label_params.empty()) return std::nullopt;
      variable = &node->variable;
      if (node->variable) nodes.insert(*node->variable);
    } else {
      const EdgePattern* edge = elements[i].edge();
      // Must come before the type comparison below, which dereferences `connection_type`;
      // `plain_directed_hop` guarantees that it is set.
      if (edge == nullptr || !plain_directed_hop(*edge)) return std::nullopt;
      for (const std::string& seen : types) {
        // Cypher does not let one relationship fill two places in a pattern. With pairwise
        // different types that cannot happen, so the rule needs no check while matching.
        if (seen == *edge->connection_type) return std::nullopt;
      }
      types.push_back(*edge->connection_type);
      variable = &edge->variable;
    }
    // A name used twice, as in (a)-[:X]->(b)-[:Y]->(a), ties two elements together and is no
    // longer a simple chain. Relationship names are checked too but are not returned, so a later
    // count of a relationship variable is refused.
    if (*variable && !all.insert(**variable).second) return std::nullopt;
  }
  return nodes;
}

}  // namespace

bool plain_directed_hop(const EdgePattern& edge) {
  if (edge.direction == PatternDirection::Both || edge.var_length || edge.properties ||
      edge.edge_filter || !edge.type_params.empty() || !edge.connection_type) {
    return false;
  }
  // A list of alternatives is accepted only when each entry repeats the single type; an empty list
  // passes as well.
  if (edge.connection_types) {
    for (const std::string& type : *edge.connection_types) {
      if (type != *edge.connection_type) return false;
    }
  }
  return true;
}

// Flattens nested ANDs from left to right: a AND (b AND c) gives three parts, while an OR stays
// whole. The parts point into `predicate`, which must outlive them.
void split_and_parts(const Predicate& predicate, std::vector<const Predicate*>& parts) {
  if (const auto* both = predicate.as<Predicate::And>()) {
    split_and_parts(*both->left, parts);
    split_and_parts(*both->right, parts);
    return;
  }
  parts.push_back(&predicate);
}

// Gives a name only when the part uses exactly one variable, so both `a.x = b.y` and a condition
// on constants alone give none.
std::optional<std::string> part_variable(const Predicate& part) {
  NameSet names;
  collect_predicate_variables(part, names);
  if (names.size() != 1) return std::nullopt;
  return *names.begin();
}

bool distinct_counts_fit(const MatchClause& match, const Predicate* where,
                         const ReturnClause& ret) {
  const std::optional<NameSet> nodes = chain_node_variables(match);
  // The test of `nodes` must precede the use of `patterns.front()` below, because it is what
  // guarantees that a pattern exists.
  if (!nodes || ret.distinct || ret.having || ret.items.empty()) return false;
  const bool one_hop = match.patterns.front().elements.size() == 3;
  bool any_distinct = false;
  for (const ReturnItem& item : ret.items) {
    const Expression::FunctionCall* call = count_call(item.expression);
    if (call == nullptr) return false;
    const Expression& argument = call->args.front();
    if (!call->distinct) {
      // Over one hop a plain count of the match or of one of its nodes (never null in a MATCH)
      // is the number of matched edges; longer chains would need a count of paths.
      if (!one_hop) return false;
      if (argument.is<Expression::Star>()) continue;
      const auto* v = argument.as<Expression::Variable>();
      if (v == nullptr || !nodes->contains(v->name)) return false;
      continue;
    }
    any_distinct = true;
    std::string variable;
    // A DISTINCT count may take a node or a property of a node, so count(DISTINCT a) and
    // count(DISTINCT a.name) both resolve to `a`.
    if (const auto* v = argument.as<Expression::Variable>()) {
      variable = v->name;
    } else if (const auto* p = argument.as<Expression::PropertyAccess>()) {
      variable = p->variable;
    } else {
      return false;
    }
    if (!nodes->contains(variable)) return false;
  }
  // Plain counts alone have modes of their own.
  if (!any_distinct) return false;
  if (where == nullptr) return true;
  std::vector<const Predicate*> parts;
  split_and_parts(*where, parts);
  for (const Predicate* part : parts) {
    const std::optional<std::string> variable = part_variable(*part);
    // `a.age > 3 AND b.name = 'x'` splits into one part for each node and fits; `a.age > b.age`
    // uses two variables and does not.
    if (!variable || !nodes->contains(*variable) || !node_predicate(*part)) return false;
  }
  return true;
}

void fuse_distinct_counts(CypherQuery& query, const OptimizerContext& context) {
  std::vector<Clause>& clauses = query.clauses;
  // With imported or outer names in scope, a variable of the pattern could already be bound, so
  // only a query that starts fresh is considered.
  if (clauses.size() < 2 || context.call_body_imports || !context.outer_scope.empty()) return;
  const auto* match = clauses[0].as<Clause::Match>();
  // A MATCH that already carries a condition is refused; the assignment to `where_clause` below
  // would otherwise overwrite it.
  if (match == nullptr || match->clause.where_clause) return;
  std::size_t at = 1;
  const Predicate* where = nullptr;
  if (const auto* w = clauses[1].as<Clause::Where>()) {
    where = &w->clause.predicate;
    ++at;
  }
  // `at` is the expected place of the RETURN, 1 or 2. The test matters when the query is just a
  // MATCH and a WHERE.
  if (at >= clauses.size()) return;
  const auto* ret = clauses[at].as<Clause::Return>();
  if (ret == nullptr || !distinct_counts_fit(match->clause, where, ret->clause)) return;
  Clause::FusedMatchReturnAggregate fused;
  // The parts are copied, as `match`, `where` and `ret` all point into `clauses`, whose slots are
  // about to be overwritten and erased.
  fused.match_clause = match->clause;
  if (where != nullptr) fused.match_clause.where_clause = WhereClause{*where};
  fused.return_clause = ret->clause;
  fused.distinct_count = true;
  // Only clauses 0 to `at` are replaced, so whatever follows the RETURN stays in the query behind
  // the fused clause.
  replace_clause_run(clauses, 0, at, Clause(std::move(fused)));
}

}  // namespace tarnel::engine::cypher

/*
 * Matches the first two clauses of a query against one shape, a single directed hop followed by a
 * grouping RETURN or WITH, and describes it as a Plan or declines with nullopt. edge_groups_plan
 * runs hop_fits first, because the variable names that items_fit resolves come from the patterns
 * hop_fits stores. items_fit then sorts the items into keys and aggregates, and looks into the
 * clauses after a WITH to see how a collected list or a node is read there. The plan points into
 * the clauses, so they must outlive it and stay in place.
 */
#include "engine/graph/cypher/exec/fused/fused_edge_groups_plan.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/tree_walk.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher::edge_groups {
namespace {

// The answer depends on the graph's present secondary labels, so a plan holds only for the graph
// state it was made on.
bool plain_label(const DirGraph& graph, const std::string& label) {
  return !label.starts_with('$') && !graph.secondary_labels.contains(InternedKey::of(label));
}

// A node pattern with no property map and at most one plain label.
bool plain_node(const DirGraph& graph, const NodePattern& node) {
  // A pattern without any label passes here; hop_fits asks for the start node's label itself.
  return !node.properties && node.extra_labels.empty() && !node.alt_labels &&
         node.label_params.empty() && (!node.node_type || plain_label(graph, *node.node_type));
}

// Borrows the variable names of the three pattern elements. An unnamed element holds nullopt,
// which compares unequal to every string, so no expression can resolve to it.
struct Names {
  const std::optional<std::string>* start;
  const std::optional<std::string>* edge;
  const std::optional<std::string>* far;

  // The order of the tests does not matter, as hop_fits has refused patterns in which two elements
  // share a name.
  [[nodiscard]] std::optional<Role> role_of(const std::string& name) const {
    if (*start == name) return Role::Start;
    if (*edge == name) return Role::Edge;
    if (*far == name) return Role::Far;
    return std::nullopt;
  }
};

// Renames the argument of every size(`name`) to the empty name, so that what is left names
// `name` only where it is read otherwise.
struct SizeArgumentRenamer {
  const std::string* name;

  bool parameter(const std::string&) { return true; }
  template <class T>
  bool label_check(T&) {
    return true;
  }
  template <class T>
  bool subquery_pattern(T&) {
    return true;
  }
  // Clears the name only for a direct size(name) with one argument. In size(l) + 1 no l is left
  // afterwards, while in size(l) + size(l + m) the second l keeps its name and is found by the
  // caller.
  tree_walk::Next function_call(Expression::FunctionCall& call) {
    if (call.name == "size" && call.args.size() == 1) {
      if (auto* v = call.args.front().as<Expression::Variable>();
          v != nullptr && v->name == *name) {
        v->name.clear();
        // The one child was the variable just cleared, so there is nothing below to visit.
        return tree_walk::Next::SkipChildren;
      }
    }
    return tree_walk::Next::Children;
  }
};

// Whether `expression` reads `name` only as size(`name`).
bool read_only_by_size(const Expression& expression, const std::string& name) {
  // The renamer edits the tree it walks, and the clause's own expression must stay as parsed, so
  // it works on a copy.
  Expression copy = expression;
  SizeArgumentRenamer renamer{&name};
  // A walk that does not complete may have left reads unexamined, so it counts as reading the name
  // otherwise.
  if (!tree_walk::walk_expression(copy, renamer)) return false;
  NameSet names;
  collect_expression_variables(copy, names);
  return !names.contains(name);
}

// Whether every clause after the WITH is one the collected list may pass through, reading the
// list only through size().
bool list_read_only_by_size(std::span<const Clause> after, const std::string& name) {
  const auto items_fit = [&](const std::vector<ReturnItem>& items) {
    for (const ReturnItem& item : items) {
      // A star would pass the list itself on without naming it.
      if (item.expression.is<Expression::Star>()) return false;
      if (!read_only_by_size(item.expression, name)) return false;
    }
    return true;
  };
  // With no clause after it, the WITH's list has no reader that could be shown to need only its
  // size.
  if (after.empty()) return false;
  for (const Clause& clause : after) {
    if (const auto* r = clause.as<Clause::Return>()) {
      if (r->clause.having || !items_fit(r->clause.items)) return false;
    } else if (const auto* top = clause.as<Clause::FusedOrderByTopK>()) {
      if (top->return_clause.having || !items_fit(top->return_clause.items)) return false;
      for (const FusedSortKey& key : top->sort_keys) {
        if (!read_only_by_size(key.expression, name)) return false;
      }
    } else if (const auto* order = clause.as<Clause::OrderBy>()) {
      for (const OrderItem& item : order->clause.items) {
        if (!read_only_by_size(item.expression, name)) return false;
      }
    } else if (const auto* skip = clause.as<Clause::Skip>()) {
      if (!read_only_by_size(skip->clause.count, name)) return false;
    } else if (const auto* limit = clause.as<Clause::Limit>()) {
      if (!read_only_by_size(limit->clause.count, name)) return false;
    } else {
      // A clause of any other kind, such as a second WITH or another MATCH, is refused without
      // looking at what it reads.
      return false;
    }
  }
  return true;
}

// Whether evaluating `expression` may read `name` whole, rather than only as `name.p`. Kinds not
// looked into count as reading it.
bool reads_whole(const Expression& expression, const std::string& name) {
  const auto any = [&](const std::vector<Expression>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Expression& e) { return reads_whole(e, name); });
  };
  return std::visit(
      [&](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        using E = Expression;
        if constexpr (std::is_same_v<T, E::Variable>) {
          // This is the leaf that decides: for b.x + a, the name a is read whole and the name b is
          // not.
          return node.name == name;
        } else if constexpr (std::is_same_v<T, E::PropertyAccess> ||
                             std::is_same_v<T, E::Literal> || std::is_same_v<T, E::Parameter> ||
                             std::is_same_v<T, E::Star>) {
          // A star answers false because inside count(*) it reads no variable;
          // read_only_by_properties tests for a star that is a whole item before it calls this.
          return false;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // An argument that is the bare variable counts as a whole read, whichever function it is
          // passed to.
          return any(node.args);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return any(node.items);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return reads_whole(*node.left, name) || reads_whole(*node.right, name);
        } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                             std::is_same_v<T, E::IsNotNull>) {
          return reads_whole(*node.operand, name);
        } else {
          // Defaulting to true keeps the answer on the careful side: an expression kind added
          // later costs a by-reference key until it is handled above, not a wrong result.
          return true;
        }
      },
      expression.kind);
}

// Whether no clause after the WITH may read `name` whole.
bool read_only_by_properties(std::span<const Clause> after, const std::string& name) {
  const auto items_fit = [&](const std::vector<ReturnItem>& items) {
    return std::none_of(items.begin(), items.end(), [&](const ReturnItem& item) {
      return item.expression.is<Expression::Star>() || reads_whole(item.expression, name);
    });
  };
  // An empty span passes this loop and gives true, unlike in list_read_only_by_size, so items_fit
  // tests for a following clause itself.
  for (const Clause& clause : after) {
    if (const auto* r = clause.as<Clause::Return>()) {
      if (r->clause.having || !items_fit(r->clause.items)) return false;
    } else if (const auto* top = clause.as<Clause::FusedOrderByTopK>()) {
      if (top->return_clause.having || !items_fit(top->return_clause.items)) return false;
      for (const FusedSortKey& key : top->sort_keys) {
        if (reads_whole(key.expression, name)) return false;
      }
    } else if (const auto* order = clause.as<Clause::OrderBy>()) {
      for (const OrderItem& item : order->clause.items) {
        if (reads_whole(item.expression, name)) return false;
      }
    } else if (const auto* skip = clause.as<Clause::Skip>()) {
      if (reads_whole(skip->clause.count, name)) return false;
    } else if (const auto* limit = clause.as<Clause::Limit>()) {
      if (reads_whole(limit->clause.count, name)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The hop's pattern, when clause 0 is a qualifying MATCH.
bool hop_fits(const DirGraph& graph, const Clause& clause, Plan& plan) {
  const auto* match = clause.as<Clause::Match>();
  if (match == nullptr) return false;
  const MatchClause& m = match->clause;
  // Plan has no field for any of these, so accepting a clause that carries one would silently drop
  // it from the result.
  if (m.patterns.size() != 1 || !m.path_assignments.empty() || m.limit_hint ||
      m.distinct_node_hint || m.where_clause || !m.node_anchors.empty()) {
    return false;
  }
  const std::vector<PatternElement>& elements = m.patterns.front().elements;
  // Node, edge, node. A second hop would make five elements.
  if (elements.size() != 3) return false;
  const NodePattern* start = elements[0].node();
  const EdgePattern* edge = elements[1].edge();
  const NodePattern* far = elements[2].node();
  if (start == nullptr || edge == nullptr || far == nullptr) return false;
  // Only the start node must name a type; the far node may be unlabelled.
  if (!start->node_type || !plain_node(graph, *start) || !plain_node(graph, *far)) return false;
  if (edge->var_length || !edge->connection_type || edge->connection_types ||
      edge->connection_type->starts_with('$') || edge->properties || edge->edge_filter ||
      !edge->type_params.empty()) {
    return false;
  }
  // The plan holds a single direction, and the walk tells start from far by it.
  if (edge->direction == PatternDirection::Both) return false;
  // No two elements share a name.
  const auto same = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two unnamed elements do not clash. A repeated name, as in (a)-[:T]->(a), demands that both
    // ends be the same node, which the plan cannot express.
    return a && b && *a == *b;
  };
  if (same(start->variable, edge->variable) || same(start->variable, far->variable) ||
      same(edge->variable, far->variable)) {
    return false;
  }
  // Written only after every test has passed. The pointers refer to elements inside the MATCH
  // clause.
  plan.start = start;
  plan.edge = edge;
  plan.far = far;
  // Both was refused above, so whatever is not Outgoing is Incoming.
  plan.direction =
      edge->direction == PatternDirection::Outgoing ? Direction::Outgoing : Direction::Incoming;
  plan.type = InternedKey::of(*edge->connection_type);
  return true;
}

// The property access `expression` when it reads a pattern variable.
std::optional<Role> property_role(const Names& names, const Expression& expression) {
  const auto* access = expression.as<Expression::PropertyAccess>();
  if (access == nullptr) return std::nullopt;
  return names.role_of(access->variable);
}

// Expects a property access, which callers establish through property_role; the dereference below
// relies on it. An edge property is returned as an interned key in `property`. For a node,
// `property` stays as it was and the plan only notes that this role's values are needed, since
// they are read through the item's expression.
bool note_role(Plan& plan, Role role, const Expression& expression, InternedKey& property) {
  const auto& access = *expression.as<Expression::PropertyAccess>();
  if (role == Role::Edge) {
    // The relationship's type answers these names; they are not stored properties.
    if (access.property == "type" || access.property == "connection_type") return false;
    property = InternedKey::of(access.property);
  } else if (role == Role::Start) {
    plan.start_values = true;
  } else {
    plan.far_values = true;
  }
  return true;
}

// Adds the item to the plan when it is exactly one supported aggregate call; count(a) + 1 fails
// because the outer expression is not a call. The aggregate is appended last, but note_role may
// already have set flags, so a plan must be dropped after a false.
bool aggregate_fits(const Names& names, const ReturnItem& item, std::size_t index, bool with,
                    std::span<const Clause> after, Plan& plan) {
  const auto* call = item.expression.as<Expression::FunctionCall>();
  if (call == nullptr || call->args.size() != 1) return false;
  const Expression& argument = call->args.front();
  Aggregate aggregate;
  aggregate.item = index;
  if (call->distinct) {
    if (call->name == "count") {
      // count(DISTINCT a) can compare node numbers alone and so needs no property. An edge
      // variable is refused, because the DistinctNodes state holds nodes.
      if (const auto* v = argument.as<Expression::Variable>()) {
        const std::optional<Role> role = names.role_of(v->name);
        if (!role || *role == Role::Edge) return false;
        aggregate.op = Op::DistinctNodes;
        aggregate.role = *role;
        plan.aggregates.push_back(aggregate);
        return true;
      }
      // The argument is not checked yet: the property test below accepts count(DISTINCT a.x) and
      // refuses count(DISTINCT a.x + 1).
      aggregate.op = Op::DistinctValues;
    } else if (call->name == "collect") {
      // The state keeps the number of distinct values in place of a usable list, so the list must
      // have an alias and every later read of that alias must go through size().
      if (!with || !item.alias || !list_read_only_by_size(after, *item.alias)) return false;
      aggregate.op = Op::CollectDistinctSize;
    } else {
      return false;
    }
  } else if (call->name == "count") {
    if (argument.is<Expression::Star>()) {
      aggregate.op = Op::Rows;
    } else if (const auto* v = argument.as<Expression::Variable>()) {
      // A pattern variable is bound on every match.
      if (!names.role_of(v->name)) return false;
      // Here an edge variable qualifies too, since only the match is counted.
      aggregate.op = Op::Rows;
    } else {
      // For count(b.x), nulls are left out when the aggregate is fed, so values 4, null, 7 give 2.
      aggregate.op = Op::NonNull;
    }
  } else if (call->name == "sum") {
    aggregate.op = Op::Sum;
  } else if (call->name == "collect") {
    // Same condition as for the distinct form, but repeated values count each time.
    if (!with || !item.alias || !list_read_only_by_size(after, *item.alias)) return false;
    aggregate.op = Op::CollectSize;
  } else {
    return false;
  }
  // Rows reads nothing from the match, so it keeps the default role and a null argument; code that
  // uses either must test the op first.
  if (aggregate.op != Op::Rows) {
    const std::optional<Role> role = property_role(names, argument);
    if (!role) return false;
    aggregate.role = *role;
    aggregate.argument = &argument;
    if (!note_role(plan, *role, argument, aggregate.property)) return false;
  }
  plan.aggregates.push_back(aggregate);
  return true;
}

// Each item becomes a key or an aggregate, and its position i is kept so that the two lists can be
// put back into column order. One unsuitable item fails the whole plan, leaving the keys and
// aggregates found so far in it.
bool items_fit(const Names& names, const std::vector<ReturnItem>& items, bool with,
               std::span<const Clause> after, Plan& plan) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ReturnItem& item = items[i];
    if (expression_contains_aggregate(item.expression)) {
      if (!aggregate_fits(names, item, i, with, after, plan)) return false;
      continue;
    }
    Key key;
    key.item = i;
    key.expression = &item.expression;
    if (const auto* v = item.expression.as<Expression::Variable>()) {
      const std::optional<Role> role = names.role_of(v->name);
      // A bare edge variable cannot be a key, as bare keys group by node number.
      if (!role || *role == Role::Edge) return false;
      key.role = *role;
      key.bare = true;
      key.by_reference = with && !after.empty() && read_only_by_properties(after, v->name);
    } else if (const std::optional<Role> role = property_role(names, item.expression)) {
      // A property key needs no evaluation order of its own: note_role records either the edge
      // property or the need for node values.
      key.role = *role;
      if (!note_role(plan, *role, item.expression, key.property)) return false;
    } else {
      return false;
    }
    // Only key items add names here; the variables that aggregates read are not included.
    collect_expression_variables(item.expression, plan.referenced);
    plan.keys.push_back(key);
  }
  // Both kinds are required. Without a key, Cypher returns one row even when nothing matches,
  // whereas groups here come into being only with a first match.
  return !plan.keys.empty() && !plan.aggregates.empty();
}

}  // namespace

std::optional<Plan> edge_groups_plan(const DirGraph& graph, std::span<const Clause> clauses) {
  if (clauses.size() < 2) return std::nullopt;
  Plan plan;
  if (!hop_fits(graph, clauses[0], plan)) return std::nullopt;
  // Takes addresses inside the patterns that hop_fits has just stored, so it cannot move above
  // that call.
  const Names names{&plan.start->variable, &plan.edge->variable, &plan.far->variable};
  // For a RETURN this is passed on as well, but with `with` false, so collect is refused and no
  // key is held by reference.
  const std::span<const Clause> after = clauses.subspan(2);
  if (const auto* r = clauses[1].as<Clause::Return>()) {
    const ReturnClause& ret = r->clause;
    // DISTINCT and HAVING act on the finished rows, and the plan has no place to carry them.
    if (ret.distinct || ret.having) return std::nullopt;
    plan.items = &ret.items;
    plan.group_limit = ret.group_limit_hint;
  } else if (const auto* w = clauses[1].as<Clause::With>()) {
    const WithClause& with = w->clause;
    // A WHERE on the WITH filters groups after aggregation, which the plan cannot express either.
    if (with.distinct || with.where_clause) return std::nullopt;
    plan.items = &with.items;
    plan.group_limit = with.group_limit_hint;
    plan.with = true;
  } else {
    return std::nullopt;
  }
  // A failure may leave the plan half filled; returning nullopt discards it.
  if (!items_fit(names, *plan.items, plan.with, after, plan)) return std::nullopt;
  plan.columns = projection_column_names(*plan.items);
  return plan;
}

}  // namespace tarnel::engine::cypher::edge_groups

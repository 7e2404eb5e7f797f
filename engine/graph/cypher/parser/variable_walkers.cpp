/*
 * Finds the variable names in a parsed Cypher query. Expressions and predicates can contain each
 * other, so one walker with a single mixed stack handles both, and the functions that collect
 * mentions only choose where it starts and where names go. The clause-level functions dispatch on
 * the clause kind, then start that walker or read names straight from patterns and items; nested
 * clause bodies are reached by recursion. Mentions and bindings are separate questions, and the
 * scope update builds on bindings alone. The aggregate test is a walk of its own that leaves
 * expressions to `expression_contains_aggregate`.
 */
#include "engine/graph/cypher/parser/variable_walkers.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

using Node = std::variant<const Expression*, const Predicate*>;

// Hands `add` every named node and edge variable of the patterns and the variables their inline
// conditions refer to, in written order.
template <class Add>
void for_each_pattern_variable(const std::vector<Pattern>& patterns, Add&& add) {
  // An absent condition map adds nothing. Only conditions that compare with a variable or with a
  // variable's property yield a name; for `{id: b.id}` that is `b`, while the key `id` is never
  // reported.
  const auto conditions = [&](const std::optional<PropertyConditions>& map) {
    if (!map) return;
    for (const auto& [key, condition] : *map) {
      if (const auto* var = std::get_if<PropertyCondition::EqualsVar>(&condition.kind)) {
        add(var->name);
      } else if (const auto* prop =
                     std::get_if<PropertyCondition::EqualsNodeProp>(&condition.kind)) {
        add(prop->var);
      }
    }
  };
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node()) {
        if (node->variable) add(*node->variable);
        conditions(node->properties);
      } else if (const EdgePattern* edge = element.edge()) {
        if (edge->variable) add(*edge->variable);
        conditions(edge->properties);
      }
    }
  }
}

// Walks expressions and predicates depth-first in source order, adding every variable name.
class VariableWalk {
 public:
  // `order` may be null when the caller only wants the set. Both targets are borrowed and must
  // outlive the walker.
  explicit VariableWalk(NameSet& names, std::vector<std::string>* order = nullptr)
      : names_(names), order_(order) {}

  // Each visit adds names at once and pushes the children, so the stack holds exactly what is
  // still to be read. For `b.x + a.y * b.z` the walk adds `b`, then opens the product, adds `a`
  // and meets `b` again, which gives the order `b`, `a`.
  void run(Node start) {
    stack_.push_back(start);
    while (!stack_.empty()) {
      // The entry is copied before the pop because the visit pushes onto the same vector, which
      // may reallocate it.
      const Node node = stack_.back();
      stack_.pop_back();
      if (const auto* e = std::get_if<const Expression*>(&node)) {
        visit(**e);
      } else {
        visit(*std::get<const Predicate*>(node));
      }
    }
  }

 private:
  // Pushes in reverse, so that the stack hands them back in the order given.
  template <class... T>
  void push(const T&... items) {
    // `Node(&item)` picks the variant alternative from the item's type, so expressions and
    // predicates can be mixed in one call. For `push(l, r)` the stack receives `r` and then `l`,
    // and `l` is popped first.
    const Node nodes[] = {Node(&items)...};
    for (auto it = std::rbegin(nodes); it != std::rend(nodes); ++it) stack_.push_back(*it);
  }
  void push_list(const std::vector<Expression>& items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack_.push_back(Node(&*it));
  }

  // Branches that make several separate pushes must list them last part first, since only the
  // items within one `push` or `push_list` call are reversed for them.
  void visit(const Expression& e) {
    using E = Expression;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, E::Variable>) {
            add(x.name);
          } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
            // The owner is stored as a plain name, so it is added directly and `a.age` reports
            // only `a`. An owner that is itself an expression has its own branch below.
            add(x.variable);
          } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
            push_list(x.args);
          } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                               std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                               std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
            push(*x.left, *x.right);
          } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                               std::is_same_v<T, E::IsNotNull>) {
            push(*x.operand);
          } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
            push(*x.expr);
          } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
            push_list(x.items);
          } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
            // Only the values are walked; the keys of a map literal are not reported.
            for (auto it = x.entries.rbegin(); it != x.entries.rend(); ++it) push(it->second);
          } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
            push(*x.expr, *x.index);
          } else if constexpr (std::is_same_v<T, E::ListSlice>) {
            // Pushed as end, start, list, so that `xs[i..j]` is read as `xs`, `i`, `j`. Either
            // bound may be absent.
            if (x.end) push(**x.end);
            if (x.start) push(**x.start);
            push(*x.expr);
          } else if constexpr (std::is_same_v<T, E::Case>) {
            // For `CASE a WHEN b THEN c ELSE d END` the pushes are `d`, `c`, `b`, `a`, and the
            // pops give the written order. The clauses are iterated backwards for the same reason.
            if (x.else_expr) push(**x.else_expr);
            for (auto it = x.when_clauses.rbegin(); it != x.when_clauses.rend(); ++it) {
              push(it->result);
              // A WHEN condition is held as a predicate or as an expression, and both accessors
              // return null when the other form is present.
              if (const Predicate* p = it->condition.predicate()) push(*p);
              if (const Expression* c = it->condition.expression()) push(*c);
            }
            if (x.operand) push(**x.operand);
          } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
            // Read back as list, filter, mapping. The filter and mapping usually mention the
            // comprehension's own variable, and that name is reported when they do.
            if (x.map_expr) push(**x.map_expr);
            if (x.filter) push(**x.filter);
            push(*x.list_expr);
          } else if constexpr (std::is_same_v<T, E::QuantifiedList>) {
            push(*x.list_expr, *x.filter);
          } else if constexpr (std::is_same_v<T, E::Reduce>) {
            push(*x.init, *x.list_expr, *x.body);
          } else if constexpr (std::is_same_v<T, E::MapProjection>) {
            // The projected variable is written before the items, so it has to be added here,
            // before the walk reaches anything pushed below.
            add(x.variable);
            for (auto it = x.items.rbegin(); it != x.items.rend(); ++it) {
              // Only alias items carry an expression that is walked; items of other kinds add no
              // name.
              if (const auto* alias = std::get_if<MapProjectionItem::Alias>(&it->kind)) {
                push(alias->expr);
              }
            }
          } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
            push(*x.predicate);
          } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
            // The ORDER BY keys go underneath the PARTITION BY list, which is therefore read
            // first.
            for (auto it = x.order_by.rbegin(); it != x.order_by.rend(); ++it) {
              push(it->expression);
            }
            push_list(x.partition_by);
          } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
            // The patterns come first in source order; nothing they hold is pushed, so add them
            // before the WHERE is walked.
            add_patterns(x.patterns);
            if (x.where_clause) push(**x.where_clause);
          }
          // Literal, Parameter and Star mention no variable.
        },
        e.kind);
  }

  // Predicates use the same stack, so an expression inside a predicate inside an expression costs
  // heap space and not call depth.
  void visit(const Predicate& p) {
    using P = Predicate;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, P::Comparison>) {
            push(x.left, x.right);
          } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                               std::is_same_v<T, P::Xor>) {
            push(*x.left, *x.right);
          } else if constexpr (std::is_same_v<T, P::Not>) {
            push(*x.operand);
          } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
            push(x.operand);
          } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
            // Only the tested expression is walked; the members of the set are not visited.
            push(x.expr);
          } else if constexpr (std::is_same_v<T, P::In>) {
            // The list is pushed before the tested expression, so that `a IN [b, c]` is read as
            // `a`, `b`, `c`.
            push_list(x.list);
            push(x.expr);
          } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                               std::is_same_v<T, P::Contains>) {
            push(x.expr, x.pattern);
          } else if constexpr (std::is_same_v<T, P::InExpression>) {
            push(x.expr, x.list_expr);
          } else if constexpr (std::is_same_v<T, P::Exists>) {
            // Pattern names are added immediately while the WHERE waits on the stack, which keeps
            // the names of the pattern ahead of those in its condition.
            add_patterns(x.patterns);
            if (x.where_clause) push(**x.where_clause);
          } else if constexpr (std::is_same_v<T, P::LabelCheck>) {
            add(x.variable);
          }
        },
        p.kind);
  }

  // The set decides whether a name is new, so a name already in it when the walk starts never
  // reaches `order_`. A caller that wants a complete order must pass an empty set.
  void add(const std::string& name) {
    if (names_.insert(name).second && order_ != nullptr) order_->push_back(name);
  }
  void add_patterns(const std::vector<Pattern>& patterns) {
    for_each_pattern_variable(patterns, [this](const std::string& name) { add(name); });
  }

  NameSet& names_;
  std::vector<std::string>* order_;  // first findings in walk order, when asked for
  // Pointers into the caller's tree, which must stay alive and unchanged during `run`. The stack
  // is empty again when `run` returns.
  std::vector<Node> stack_;
};

// Differs from `collect_pattern_variables` in leaving out inline conditions and adding path
// variables: `p = (a {id: b.id})` binds `p` and `a`, but only mentions `b`.
void add_match_bound_names(const MatchClause& match, NameSet& names) {
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node()) {
        if (node->variable) names.insert(*node->variable);
      } else if (const EdgePattern* edge = element.edge()) {
        if (edge->variable) names.insert(*edge->variable);
      }
    }
  }
  for (const PathAssignment& path : match.path_assignments) names.insert(path.variable);
}

// Reads the expressions and not the aliases: `a.x AS y` adds `a`, while `y` comes from
// `add_items_output_names`.
void add_items_variables(const std::vector<ReturnItem>& items, NameSet& names) {
  for (const ReturnItem& item : items) collect_expression_variables(item.expression, names);
}

// An item with neither an alias nor a bare variable, such as `a.x`, adds nothing, because later
// clauses have no variable to refer to it by.
void add_items_output_names(const std::vector<ReturnItem>& items, NameSet& names) {
  for (const ReturnItem& item : items) {
    if (auto name = projection_output_name(item)) names.insert(std::move(*name));
  }
}

// Mutually recursive with `collect_clause_variables`, which calls it for the queries held inside a
// clause.
void add_query_clause_variables(const CypherQuery& query, NameSet& names) {
  for (const Clause& clause : query.clauses) collect_clause_variables(clause, names);
}

void add_create_pattern_names(const CreatePattern& pattern, NameSet& names) {
  for (const CreateElement& element : pattern.elements) {
    // The visitor is generic, so each kind of create element must have an optional `variable`
    // member; a kind without one would not compile. Unnamed elements are passed over.
    std::visit(
        [&](const auto& e) {
          if (e.variable) names.insert(*e.variable);
        },
        element.kind);
  }
}

}  // namespace

// The alias wins over the variable: `a AS b` gives `b`, `a` gives `a`, and `a.x` gives no name.
std::optional<std::string> projection_output_name(const ReturnItem& item) {
  if (item.alias) return item.alias;
  if (const auto* v = item.expression.as<Expression::Variable>()) return v->name;
  return std::nullopt;
}

void collect_expression_variables(const Expression& expression, NameSet& names) {
  VariableWalk(names).run(&expression);
}

std::vector<std::string> expression_variables_in_order(const Expression& expression) {
  // Starts empty because the walker appends to `order` only those names that are new to this set.
  NameSet seen;
  std::vector<std::string> order;
  VariableWalk(seen, &order).run(&expression);
  return order;
}

void collect_predicate_variables(const Predicate& predicate, NameSet& names) {
  VariableWalk(names).run(&predicate);
}

void collect_pattern_variables(const std::vector<Pattern>& patterns, NameSet& names) {
  for_each_pattern_variable(patterns, [&](const std::string& name) { names.insert(name); });
}

// Scans backwards and stops at the first RETURN it meets. It does not descend into a set
// operation's right-hand query, so for `RETURN 1 AS a UNION RETURN 2 AS a` the name comes from the
// left part. One entry is kept per item, in item order and with repeats.
std::vector<std::string> last_return_output_names(const CypherQuery& body) {
  for (auto it = body.clauses.rbegin(); it != body.clauses.rend(); ++it) {
    if (const auto* ret = it->as<Clause::Return>()) {
      std::vector<std::string> out;
      out.reserve(ret->clause.items.size());
      for (const ReturnItem& item : ret->clause.items) out.push_back(return_item_name(item));
      return out;
    }
  }
  return {};
}

// The chain of branches has no final else, so a clause kind without a branch compiles and adds no
// names. A new kind of clause that mentions variables needs a branch here.
void collect_clause_variables(const Clause& clause, NameSet& names) {
  using C = Clause;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Match> || std::is_same_v<T, C::OptionalMatch>) {
          collect_pattern_variables(c.clause.patterns, names);
          for (const PathAssignment& path : c.clause.path_assignments) names.insert(path.variable);
          if (c.clause.where_clause)
            collect_predicate_variables(c.clause.where_clause->predicate, names);
        } else if constexpr (std::is_same_v<T, C::Where> || std::is_same_v<T, C::Filter>) {
          collect_predicate_variables(c.clause.predicate, names);
        } else if constexpr (std::is_same_v<T, C::Return>) {
          add_items_variables(c.clause.items, names);
          if (c.clause.having) collect_predicate_variables(*c.clause.having, names);
        } else if constexpr (std::is_same_v<T, C::With>) {
          // These are the names the WITH reads. Its new aliases are left to
          // `collect_clause_bound_names`, though the WHERE may mention them and then they are
          // added here.
          add_items_variables(c.clause.items, names);
          if (c.clause.where_clause)
            collect_predicate_variables(c.clause.where_clause->predicate, names);
        } else if constexpr (std::is_same_v<T, C::OrderBy>) {
          for (const OrderItem& item : c.clause.items)
            collect_expression_variables(item.expression, names);
        } else if constexpr (std::is_same_v<T, C::Skip> || std::is_same_v<T, C::Limit>) {
          collect_expression_variables(c.clause.count, names);
        } else if constexpr (std::is_same_v<T, C::Unwind>) {
          collect_expression_variables(c.clause.expression, names);
        } else if constexpr (std::is_same_v<T, C::LoadCsv>) {
          collect_expression_variables(c.clause.source, names);
          names.insert(c.clause.variable);
        } else if constexpr (std::is_same_v<T, C::Union>) {
          add_query_clause_variables(*c.clause.query, names);
        } else if constexpr (std::is_same_v<T, C::Foreach>) {
          // The loop variable is added along with the names of the list and the body; it is not
          // removed after the body has been read.
          collect_expression_variables(c.list, names);
          names.insert(c.variable);
          for (const Clause& inner : c.body) collect_clause_variables(inner, names);
        } else if constexpr (std::is_same_v<T, C::Call>) {
          for (const auto& [name, expression] : c.clause.parameters) {
            collect_expression_variables(expression, names);
          }
        } else if constexpr (std::is_same_v<T, C::CallSubquery>) {
          // Imported names are added even if the body never uses them. An import of another kind
          // adds no names here.
          if (const auto* named = std::get_if<SubqueryImport::Named>(&c.import.kind)) {
            names.insert(named->names.begin(), named->names.end());
          } else if (const auto* legacy = std::get_if<SubqueryImport::Legacy>(&c.import.kind)) {
            names.insert(legacy->names.begin(), legacy->names.end());
          }
          // The returned vector is a temporary that lives until the loop ends, so its strings can
          // be moved into the set.
          for (std::string& name : last_return_output_names(*c.body)) names.insert(std::move(name));
          add_query_clause_variables(*c.body, names);
        }
      },
      clause.kind);
}

// Clauses without a branch introduce nothing. FOREACH is one of them, so its loop variable does
// not reach the scope of the clauses that follow.
void collect_clause_bound_names(const Clause& clause, NameSet& names) {
  using C = Clause;
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Match> || std::is_same_v<T, C::OptionalMatch>) {
          add_match_bound_names(c.clause, names);
        } else if constexpr (std::is_same_v<T, C::Return> || std::is_same_v<T, C::With>) {
          add_items_output_names(c.clause.items, names);
        } else if constexpr (std::is_same_v<T, C::Unwind>) {
          names.insert(c.clause.alias);
        } else if constexpr (std::is_same_v<T, C::LoadCsv>) {
          names.insert(c.clause.variable);
        } else if constexpr (std::is_same_v<T, C::Call>) {
          // A renamed column is known only by its new name: `YIELD x AS y` binds `y`, and `YIELD
          // x` binds `x`.
          for (const YieldItem& item : c.clause.yield_items)
            names.insert(item.alias.value_or(item.name));
        } else if constexpr (std::is_same_v<T, C::Create>) {
          for (const CreatePattern& pattern : c.clause.patterns)
            add_create_pattern_names(pattern, names);
        } else if constexpr (std::is_same_v<T, C::Merge>) {
          add_create_pattern_names(c.clause.pattern, names);
        } else if constexpr (std::is_same_v<T, C::CallSubquery>) {
          // Unlike a plain RETURN, this uses column names, so an item without an alias still
          // contributes its column text.
          for (std::string& name : last_return_output_names(*c.body)) names.insert(std::move(name));
        }
      },
      clause.kind);
}

void update_scope_after_clause(NameSet& scope, const Clause& clause) {
  if (const auto* with = clause.as<Clause::With>()) {
    const auto& items = with->clause.items;
    // A star may stand beside other items, so the whole list is searched. The star itself has no
    // output name unless it carries an alias.
    const bool has_star = std::any_of(items.begin(), items.end(), [](const ReturnItem& item) {
      return item.expression.is<Expression::Star>();
    });
    // The old names must go before the new ones are added. With scope `{a, b}`, `WITH a, count(b)
    // AS n` leaves `{a, n}`, while `WITH *, 1 AS n` leaves `{a, b, n}`.
    if (!has_star) scope.clear();
    add_items_output_names(items, scope);
    return;
  }
  collect_clause_bound_names(clause, scope);
}

// Results follow the order of the query and not that of `names`: for names `[a, b]` and `MATCH
// (b)-->(a)` the additions are `b`, `a`. `out` is not cleared, and a name it already holds is not
// appended again.
void query_references_names(const CypherQuery& query, const std::vector<std::string>& names,
                            bool include_union_branches, std::vector<std::string>& out) {
  if (names.empty()) return;
  auto note = [&](const std::optional<std::string>& variable) {
    if (!variable) return;
    for (const std::string& name : names) {
      if (name != *variable) continue;
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
  };
  // Set operations nest as a chain through their right-hand parts; follow it without recursion.
  const CypherQuery* part = &query;
  while (part != nullptr) {
    const CypherQuery* next = nullptr;
    for (const Clause& clause : part->clauses) {
      const MatchClause* match = nullptr;
      if (const auto* m = clause.as<Clause::Match>()) match = &m->clause;
      if (const auto* m = clause.as<Clause::OptionalMatch>()) match = &m->clause;
      if (match != nullptr) {
        for (const Pattern& pattern : match->patterns) {
          for (const PatternElement& element : pattern.elements) {
            if (const NodePattern* node = element.node()) note(node->variable);
            if (const EdgePattern* edge = element.edge()) note(edge->variable);
          }
        }
      } else if (const auto* u = clause.as<Clause::Union>(); u && include_union_branches) {
        // The branch is only remembered here, so the remaining clauses of this part are searched
        // before it. Without `include_union_branches`, `next` stays null and the loop ends after
        // the first part.
        next = &*u->clause.query;
      }
    }
    part = next;
  }
}

// Keeps a stack for nested predicates only; each expression met on the way is tested by
// `expression_contains_aggregate`, with that function's own limits on where it looks.
bool predicate_contains_aggregate(const Predicate& predicate) {
  using P = Predicate;
  std::vector<const Predicate*> stack{&predicate};
  while (!stack.empty()) {
    // This refers to the tree node and not to the stack slot, so it stays valid after the pop and
    // the pushes below.
    const Predicate& p = *stack.back();
    stack.pop_back();
    bool found = false;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, P::Comparison>) {
            found = expression_contains_aggregate(x.left) || expression_contains_aggregate(x.right);
          } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                               std::is_same_v<T, P::Xor>) {
            // The right side is pushed first so that the left is tested first. For `count(x) > 1
            // AND y = 2` the left comparison settles the answer and the right is never examined.
            stack.push_back(&*x.right);
            stack.push_back(&*x.left);
          } else if constexpr (std::is_same_v<T, P::Not>) {
            stack.push_back(&*x.operand);
          } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
            found = expression_contains_aggregate(x.operand);
          } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
            found = expression_contains_aggregate(x.expr);
          } else if constexpr (std::is_same_v<T, P::In>) {
            found = expression_contains_aggregate(x.expr) ||
                    std::any_of(x.list.begin(), x.list.end(), [](const Expression& e) {
                      return expression_contains_aggregate(e);
                    });
          } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                               std::is_same_v<T, P::Contains>) {
            found =
                expression_contains_aggregate(x.expr) || expression_contains_aggregate(x.pattern);
          } else if constexpr (std::is_same_v<T, P::InExpression>) {
            found =
                expression_contains_aggregate(x.expr) || expression_contains_aggregate(x.list_expr);
          } else if constexpr (std::is_same_v<T, P::Exists>) {
            if (x.where_clause) stack.push_back(&**x.where_clause);
          }
          // LabelCheck evaluates no expression.
        },
        p.kind);
    // A return inside the visitor would leave only the lambda, so the finding is carried out
    // through `found`.
    if (found) return true;
  }
  return false;
}

}  // namespace tarnel::engine::cypher

/*
 * Looks for reads of properties that the graph does not know for a variable's node type and
 * appends a record with a spelling hint for each. Both entry points start the same walk, whose
 * single stack holds pointers to predicates and expressions alike; predicates unfold into their
 * operands, expressions into theirs, and a property read ends in check_property_access. The
 * `reported` set lives in the context, so repeats are dropped across calls only if the same
 * context is passed to each of them.
 */
#include "engine/graph/cypher/binder/lint_properties.h"

#include <algorithm>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/closest_name.h"

namespace tarnel::engine::cypher {
namespace {

using Item = std::variant<const Expression*, const Predicate*>;

void check_property_access(PropertyLintContext& context, const Expression::PropertyAccess& access,
                           LintClause clause) {
  const auto bound = context.bindings.find(access.variable);
  if (bound == context.bindings.end()) return;
  const std::string_view node_type = bound->second;
  if (!is_unknown_property(context.graph, node_type, access.property)) return;
  // A property covered by the written set is let through even though the graph lacks it. No key is
  // stored for it, as only real findings reach the set.
  if (context.written.covers(access.variable, access.property)) return;
  std::string key = access.variable;
  // The zero byte keeps pairs apart: without it, variable "ab" with property "c" and variable "a"
  // with property "bc" would share the key "abc".
  key.push_back('\0');
  key.append(access.property);
  // Stands ahead of the name collection so that a repeated read skips the sorting and the hint
  // search.
  if (!context.reported.insert(std::move(key)).second) return;

  // The metadata's table has no order of its own: candidates go in byte order, so the hint does
  // not depend on how the table was filled.
  std::vector<std::string_view> names;
  // Neither the metadata pointer nor the lookup result is tested. This relies on
  // is_unknown_property having returned true only for a node type the metadata holds, so that
  // check must stay above. The views in `names` borrow from this table.
  const auto& properties = context.graph.node_type_metadata->find(node_type)->second;
  names.reserve(properties.size());
  for (const auto& entry : properties) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  context.out.push_back(UnknownPropertyRef{access.property, std::string(node_type),
                                           closest_name_hint(access.property, names), clause});
}

// Pushes the children of `expression` that the walk enters, so that they pop in written order.
void push_expression_children(const Expression& expression, std::vector<Item>& stack) {
  const auto push_pair = [&stack](const Box<Expression>& left, const Box<Expression>& right) {
    stack.emplace_back(&*right);
    stack.emplace_back(&*left);
  };
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        // Kinds without a branch push nothing, and the walk ends at them.
        if constexpr (std::is_same_v<T, Expression::Add> ||
                      std::is_same_v<T, Expression::Subtract> ||
                      std::is_same_v<T, Expression::Multiply> ||
                      std::is_same_v<T, Expression::Divide> ||
                      std::is_same_v<T, Expression::Modulo> ||
                      std::is_same_v<T, Expression::Concat>) {
          push_pair(e.left, e.right);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          for (auto it = e.args.rbegin(); it != e.args.rend(); ++it) stack.emplace_back(&*it);
        } else if constexpr (std::is_same_v<T, Expression::Negate>) {
          stack.emplace_back(&*e.operand);
        } else if constexpr (std::is_same_v<T, Expression::ListLiteral>) {
          for (auto it = e.items.rbegin(); it != e.items.rend(); ++it) stack.emplace_back(&*it);
        }
      },
      expression.kind);
}

// Children go on the stack last first. For `NOT n.a = m.b` the NOT pushes the comparison, which
// pushes `m.b` and then `n.a`, so `n.a` is checked first. That order decides which of several
// findings comes first in the output.
void push_predicate_children(const Predicate& predicate, std::vector<Item>& stack) {
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Predicate::And> || std::is_same_v<T, Predicate::Or> ||
                      std::is_same_v<T, Predicate::Xor>) {
          stack.emplace_back(&*p.right);
          stack.emplace_back(&*p.left);
        } else if constexpr (std::is_same_v<T, Predicate::Not>) {
          stack.emplace_back(&*p.operand);
        } else if constexpr (std::is_same_v<T, Predicate::Comparison>) {
          stack.emplace_back(&p.right);
          stack.emplace_back(&p.left);
        } else if constexpr (std::is_same_v<T, Predicate::IsNull> ||
                             std::is_same_v<T, Predicate::IsNotNull>) {
          stack.emplace_back(&p.operand);
        } else if constexpr (std::is_same_v<T, Predicate::In> ||
                             std::is_same_v<T, Predicate::InLiteralSet> ||
                             std::is_same_v<T, Predicate::StartsWith> ||
                             std::is_same_v<T, Predicate::EndsWith> ||
                             std::is_same_v<T, Predicate::Contains> ||
                             std::is_same_v<T, Predicate::InExpression>) {
          // Only the subject is followed: in `n.a IN [m.b]` the read `n.a` is checked and `m.b` is
          // not.
          stack.emplace_back(&p.expr);
        }
      },
      predicate.kind);
}

// The stack borrows pointers into the tree, which must stay unchanged until the walk returns. Each
// finding gets the same `clause`, however deep it lies.
void walk(PropertyLintContext& context, Item root, LintClause clause) {
  std::vector<Item> stack{root};
  while (!stack.empty()) {
    // Copied, not referenced, because pop_back destroys the stack's element.
    const Item item = stack.back();
    stack.pop_back();
    if (const auto* predicate = std::get_if<const Predicate*>(&item)) {
      push_predicate_children(**predicate, stack);
      continue;
    }
    const Expression& expression = *std::get<const Expression*>(item);
    if (const auto* access = expression.as<Expression::PropertyAccess>()) {
      check_property_access(context, *access, clause);
    } else {
      push_expression_children(expression, stack);
    }
  }
}

}  // namespace

void lint_predicate_property_refs(PropertyLintContext& context, const Predicate& predicate,
                                  LintClause clause) {
  walk(context, &predicate, clause);
}

void lint_expression_property_refs(PropertyLintContext& context, const Expression& expression,
                                   LintClause clause) {
  walk(context, &expression, clause);
}

}  // namespace tarnel::engine::cypher

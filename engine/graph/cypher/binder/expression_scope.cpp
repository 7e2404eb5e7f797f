/*
 * Checks that the variables an expression or predicate reads are defined at that point. The three
 * public functions wrap the caller's name set in a Frame, and check_expression and check_predicate
 * then call each other down the tree. A construct that binds its own names, such as a
 * comprehension, reduce, or an EXISTS or COUNT pattern, puts a Frame in front of the enclosing
 * one, so its body sees both. Frames only point to the name sets, which must outlive the check.
 * The first undefined name ends the walk, and its error is passed up unchanged.
 */
#include "engine/graph/cypher/binder/expression_scope.h"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

std::unexpected<EngineError::Schema> fail(std::string message) {
  return std::unexpected(
      EngineError::Schema{SchemaErrorKind::UndefinedVariable, std::move(message)});
}

// The names visible at one point: a set, and the sets of the expressions that enclose it.
struct Frame {
  // Borrowed, and must be set before contains is called, which dereferences it without a test.
  const NameSet* names = nullptr;
  // Null for the outermost frame, where the search ends.
  const Frame* outer = nullptr;

  [[nodiscard]] bool contains(std::string_view name) const {
    // Inner names are tried first, but only presence matters, so a local that repeats an outer
    // name changes nothing in the answer.
    for (const Frame* f = this; f != nullptr; f = f->outer) {
      if (f->names->contains(name)) return true;
    }
    return false;
  }
};

ScopeCheck require(std::string_view name, const Frame& frame) {
  if (frame.contains(name)) return {};
  return fail(fmt::format("Undefined variable '{}'", name));
}

// The named node and relationship variables of the patterns.
NameSet pattern_names(const std::vector<Pattern>& patterns) {
  // Unnamed elements add nothing, and a variable used twice, as in (a)-->(b)-->(a), is kept once.
  NameSet names;
  for (const Pattern& pattern : patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node()) {
        if (node->variable) names.insert(*node->variable);
      } else if (const EdgePattern* edge = element.edge()) {
        if (edge->variable) names.insert(*edge->variable);
      }
    }
  }
  return names;
}

// Declared ahead because the two checks call each other: CASE holds predicates, and predicates
// hold expressions.
ScopeCheck check_predicate(const Predicate& predicate, const Frame& frame);

ScopeCheck check_expression(const Expression& expression, const Frame& frame) {
  // Each level of nesting passes through maybe_grow, so that a deeply nested tree does not exhaust
  // the thread's stack.
  return maybe_grow([&]() -> ScopeCheck {
    const auto all = [&](const std::vector<Expression>& list) -> ScopeCheck {
      for (const Expression& e : list) {
        if (auto ok = check_expression(e, frame); !ok) return ok;
      }
      return {};
    };
    // local points to locals and to the enclosing frame, both of which live until body returns. A
    // temporary NameSet will do as the argument, since it lasts until the full call ends.
    const auto inner = [&](const NameSet& locals, auto&& body) -> ScopeCheck {
      const Frame local{&locals, &frame};
      return body(local);
    };
    using E = Expression;
    return std::visit(
        [&](const auto& x) -> ScopeCheck {
          using T = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_same_v<T, E::Variable>) {
            return require(x.name, frame);
          } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
            // For n.age only n must be defined; the property name is not checked.
            return require(x.variable, frame);
          } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
            return all(x.args);
          } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                               std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                               std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
            if (auto ok = check_expression(*x.left, frame); !ok) return ok;
            return check_expression(*x.right, frame);
          } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
            if (auto ok = check_expression(*x.expr, frame); !ok) return ok;
            return check_expression(*x.index, frame);
          } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                               std::is_same_v<T, E::IsNotNull>) {
            return check_expression(*x.operand, frame);
          } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
            return check_expression(*x.expr, frame);
          } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
            return all(x.items);
          } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
            for (const auto& entry : x.entries) {
              if (auto ok = check_expression(entry.second, frame); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<T, E::ListSlice>) {
            if (auto ok = check_expression(*x.expr, frame); !ok) return ok;
            if (x.start) {
              if (auto ok = check_expression(**x.start, frame); !ok) return ok;
            }
            if (x.end) return check_expression(**x.end, frame);
            return {};
          } else if constexpr (std::is_same_v<T, E::Case>) {
            if (x.operand) {
              if (auto ok = check_expression(**x.operand, frame); !ok) return ok;
            }
            for (const CaseWhen& when : x.when_clauses) {
              // A WHEN condition is either a predicate or an expression. The result is checked
              // after it in the same frame, because CASE binds no names.
              if (const Predicate* p = when.condition.predicate()) {
                if (auto ok = check_predicate(*p, frame); !ok) return ok;
              } else if (const Expression* c = when.condition.expression()) {
                if (auto ok = check_expression(*c, frame); !ok) return ok;
              }
              if (auto ok = check_expression(when.result, frame); !ok) return ok;
            }
            if (x.else_expr) return check_expression(**x.else_expr, frame);
            return {};
          } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
            // The list is checked in the outer frame, since the loop variable does not exist yet:
            // in [x IN xs WHERE x > 1 | x * 2] xs must come from outside, and x is known only to
            // the filter and the map part.
            if (auto ok = check_expression(*x.list_expr, frame); !ok) return ok;
            return inner(NameSet{x.variable}, [&](const Frame& local) -> ScopeCheck {
              if (x.filter) {
                if (auto ok = check_predicate(**x.filter, local); !ok) return ok;
              }
              if (x.map_expr) return check_expression(**x.map_expr, local);
              return {};
            });
          } else if constexpr (std::is_same_v<T, E::QuantifiedList>) {
            if (auto ok = check_expression(*x.list_expr, frame); !ok) return ok;
            return inner(NameSet{x.variable},
                         [&](const Frame& local) { return check_predicate(*x.filter, local); });
          } else if constexpr (std::is_same_v<T, E::Reduce>) {
            // In reduce(acc = 0, x IN xs | acc + x) the start value and the list see outer names
            // only, while the body sees acc and x too.
            if (auto ok = check_expression(*x.init, frame); !ok) return ok;
            if (auto ok = check_expression(*x.list_expr, frame); !ok) return ok;
            return inner(NameSet{x.variable, x.accumulator},
                         [&](const Frame& local) { return check_expression(*x.body, local); });
          } else if constexpr (std::is_same_v<T, E::MapProjection>) {
            if (auto ok = require(x.variable, frame); !ok) return ok;
            for (const MapProjectionItem& item : x.items) {
              if (const auto* alias = std::get_if<MapProjectionItem::Alias>(&item.kind)) {
                if (auto ok = check_expression(alias->expr, frame); !ok) return ok;
              }
            }
            return {};
          } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
            return check_predicate(*x.predicate, frame);
          } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
            if (auto ok = all(x.partition_by); !ok) return ok;
            for (const OrderItem& item : x.order_by) {
              if (auto ok = check_expression(item.expression, frame); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
            if (!x.where_clause) return {};
            // Variables named in the subquery's patterns join the outer ones for its WHERE, so the
            // condition can compare both.
            return inner(pattern_names(x.patterns), [&](const Frame& local) {
              return check_predicate(**x.where_clause, local);
            });
          } else {
            // A new expression kind that reads names needs a branch of its own above; here it
            // would be accepted unchecked.
            return {};  // literal, parameter, star
          }
        },
        expression.kind);
  });
}

ScopeCheck check_predicate(const Predicate& predicate, const Frame& frame) {
  return maybe_grow([&]() -> ScopeCheck {
    using P = Predicate;
    return std::visit(
        [&](const auto& x) -> ScopeCheck {
          using T = std::remove_cvref_t<decltype(x)>;
          if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                        std::is_same_v<T, P::Xor>) {
            if (auto ok = check_predicate(*x.left, frame); !ok) return ok;
            return check_predicate(*x.right, frame);
          } else if constexpr (std::is_same_v<T, P::Not>) {
            return check_predicate(*x.operand, frame);
          } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
            return check_expression(x.operand, frame);
          } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
            return check_expression(x.expr, frame);
          } else if constexpr (std::is_same_v<T, P::In>) {
            // The tested expression goes first, then the list from left to right, so in a IN [b,
            // c] with all three undefined the error names a.
            if (auto ok = check_expression(x.expr, frame); !ok) return ok;
            for (const Expression& item : x.list) {
              if (auto ok = check_expression(item, frame); !ok) return ok;
            }
            return {};
          } else if constexpr (std::is_same_v<T, P::Comparison>) {
            if (auto ok = check_expression(x.left, frame); !ok) return ok;
            return check_expression(x.right, frame);
          } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                               std::is_same_v<T, P::Contains>) {
            if (auto ok = check_expression(x.expr, frame); !ok) return ok;
            return check_expression(x.pattern, frame);
          } else if constexpr (std::is_same_v<T, P::InExpression>) {
            if (auto ok = check_expression(x.expr, frame); !ok) return ok;
            return check_expression(x.list_expr, frame);
          } else if constexpr (std::is_same_v<T, P::LabelCheck>) {
            // For n:Label the variable n must be defined; the label is not a variable and is not
            // looked up.
            return require(x.variable, frame);
          } else {
            // Unlike the expression check, this chain is closed: a predicate kind added without a
            // branch fails to compile here instead of passing unchecked.
            static_assert(std::is_same_v<T, P::Exists>);
            if (!x.where_clause) return {};
            // Needs a variable of its own, because Frame stores a pointer to the set, which must
            // live until the check returns.
            const NameSet locals = pattern_names(x.patterns);
            return check_predicate(**x.where_clause, Frame{&locals, &frame});
          }
        },
        predicate.kind);
  });
}

}  // namespace

// A single frame with no outer one: the caller's set is all that is visible.
ScopeCheck require_defined_variable(std::string_view name, const NameSet& scope) {
  return require(name, Frame{&scope, nullptr});
}

ScopeCheck check_expression_scope(const Expression& expression, const NameSet& scope) {
  return check_expression(expression, Frame{&scope, nullptr});
}

ScopeCheck check_predicate_scope(const Predicate& predicate, const NameSet& scope) {
  return check_predicate(predicate, Frame{&scope, nullptr});
}

}  // namespace tarnel::engine::cypher

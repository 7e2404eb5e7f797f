/*
 * Prices expressions and predicates by walking their trees, then uses those prices to put the
 * cheaper side of an AND or OR on the left. The public functions only wrap the recursive _here
 * versions in maybe_grow, and each step down into a child passes through maybe_grow again, so new
 * recursive cases should descend the same way. Reordering asks for the cost of both operands at
 * each AND and OR, while a cost does not depend on operand order. No state is kept between calls.
 */
#include "engine/graph/cypher/optimizer/join_order/predicate_cost.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

// Names are compared exactly and the table holds lower-case spellings, so a name in another case
// gets the default of 5, as an unlisted function does. That default ranks an unlisted function
// above the string helpers at 3 and below distance at 10.
std::uint32_t function_weight(std::string_view name) {
  struct Weight {
    std::string_view name;
    std::uint32_t weight;
  };
  static constexpr Weight kWeights[] = {
      {"id", 2},        {"abs", 2},         {"size", 2},
      {"type", 2},      {"ceil", 2},        {"sqrt", 2},
      {"sign", 2},      {"floor", 2},       {"round", 2},
      {"length", 2},    {"tofloat", 2},     {"ceiling", 2},
      {"latitude", 2},  {"tostring", 2},    {"longitude", 2},
      {"tointeger", 2}, {"toboolean", 2},   {"trim", 3},
      {"point", 3},     {"ltrim", 3},       {"rtrim", 3},
      {"tolower", 3},   {"toupper", 3},     {"distance", 10},
      {"norm", 20},     {"centroid", 30},   {"dot", 40},
      {"area", 40},     {"cosine", 40},     {"perimeter", 40},
      {"contains", 50}, {"intersects", 60}, {"vector_score", 200},
  };
  for (const Weight& w : kWeights) {
    if (w.name == name) return w.weight;
  }
  return 5;
}

std::uint32_t expression_cost_here(const Expression& e) {
  using E = Expression;
  const auto cost = [](const Expression& x) {
    return maybe_grow([&] { return expression_cost_here(x); });
  };
  return std::visit(
      [&](const auto& x) -> std::uint32_t {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Variable> || std::is_same_v<T, E::Literal> ||
                      std::is_same_v<T, E::Star> || std::is_same_v<T, E::Parameter>) {
          return 1;
        } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          return 2;
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          // A flat price: the predicate inside is not walked, so its size does not show.
          return 3;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // With the name tolower and one property read as argument this gives 3 + 2 = 5.
          std::uint32_t total = function_weight(x.name);
          for (const Expression& arg : x.args) total += cost(arg);
          return total;
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo>) {
          return 1 + cost(*x.left) + cost(*x.right);
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          return 1 + cost(*x.expr) + cost(*x.index);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return 1 + cost(*x.operand);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return 1 + cost(*x.expr);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          std::uint32_t total = 1;
          for (const Expression& item : x.items) total += cost(item);
          return total;
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          std::uint32_t total = 1 + cost(*x.expr);
          // Either bound may be absent and then adds nothing: a variable sliced from a literal
          // start with no end costs 1 + 1 + 1 = 3.
          if (x.start) total += cost(**x.start);
          if (x.end) total += cost(**x.end);
          return total;
        } else if constexpr (std::is_same_v<T, E::Case>) {
          std::uint32_t total = 0;
          // Only the results are walked; the condition of each WHEN counts as a flat 2. Two
          // branches and an ELSE that all give literals cost 3 + 3 + 1 = 7.
          for (const CaseWhen& when : x.when_clauses) total += 2 + cost(when.result);
          if (x.else_expr) total += cost(**x.else_expr);
          return total;
        } else {
          // Concat, comprehensions, map projections, null tests, map literals, quantifiers,
          // reduce, window functions and COUNT { }.
          return 5;
        }
      },
      e.kind);
}

std::uint32_t predicate_cost_here(const Predicate& p) {
  using P = Predicate;
  const auto pred = [](const Predicate& x) {
    return maybe_grow([&] { return predicate_cost_here(x); });
  };
  return std::visit(
      [&](const auto& x) -> std::uint32_t {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, P::Comparison>) {
          // A property compared with a literal costs 1 + 2 + 1 = 4.
          return 1 + expression_cost(x.left) + expression_cost(x.right);
        } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                             std::is_same_v<T, P::Xor>) {
          return pred(*x.left) + pred(*x.right);
        } else if constexpr (std::is_same_v<T, P::Not>) {
          return 1 + pred(*x.operand);
        } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
          return 2;
        } else if constexpr (std::is_same_v<T, P::In>) {
          // Each listed item counts one whatever it holds, so a list of 97 items costs as much as
          // an EXISTS.
          return 3 + static_cast<std::uint32_t>(x.list.size());
        } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
          return x.values.values.size() <= 16 ? 2 : 3;
        } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith>) {
          return 5;
        } else if constexpr (std::is_same_v<T, P::Contains>) {
          // A search of the whole text, where a prefix or suffix test compares one end: the end
          // test goes first, whichever the query wrote first.
          return 6;
        } else if constexpr (std::is_same_v<T, P::InExpression>) {
          return 10;
        } else if constexpr (std::is_same_v<T, P::Exists>) {
          return 100;
        } else {
          // A predicate kind added to the variant without a branch here stops the build, unlike a
          // new expression kind, which falls into the flat 5 above.
          static_assert(std::is_same_v<T, P::LabelCheck>);
          return 1;
        }
      },
      p.kind);
}

// Takes the tree by value and edits it in place through the pointers that as() gives into p.
// Comparisons and EXISTS are left as they are, so predicates nested inside their expressions keep
// their order.
Predicate reorder_here(Predicate p) {
  // The operand is moved out of its box and the result is moved back into the same box, so the box
  // stays valid and is not reallocated here.
  const auto reorder = [](Box<Predicate>& side) {
    *side = maybe_grow([&] { return reorder_here(std::move(*side)); });
  };
  const auto reorder_and_swap = [&](auto& node) {
    reorder(node.left);
    reorder(node.right);
    // The costs of AND, OR and XOR are plain sums, so the reordering done below this node cannot
    // change the outcome. An EXISTS (100) written before a property comparison (4) changes places
    // with it.
    if (predicate_cost(*node.right) < predicate_cost(*node.left)) {
      std::swap(node.left, node.right);
    }
  };
  if (auto* a = p.as<Predicate::And>()) {
    reorder_and_swap(*a);
  } else if (auto* o = p.as<Predicate::Or>()) {
    reorder_and_swap(*o);
  } else if (auto* x = p.as<Predicate::Xor>()) {
    reorder(x->left);
    reorder(x->right);
  } else if (auto* n = p.as<Predicate::Not>()) {
    reorder(n->operand);
  }
  return p;
}

}  // namespace

std::uint32_t expression_cost(const Expression& expression) {
  return maybe_grow([&] { return expression_cost_here(expression); });
}

std::uint32_t predicate_cost(const Predicate& predicate) {
  return maybe_grow([&] { return predicate_cost_here(predicate); });
}

Predicate reorder_predicate_by_cost(Predicate predicate) {
  return maybe_grow([&] { return reorder_here(std::move(predicate)); });
}

}  // namespace tarnel::engine::cypher

/*
 * Writes an expression tree back as query text, which becomes the name of a result column that has
 * no alias. return_item_name is the entry for a whole item, and expression_column_name the entry
 * for an expression and for every nested one, so each step down passes through maybe_grow.
 * expression_text picks the wording by node type, while column_text_level ranks the same nodes by
 * how tightly they bind; operand_text compares the two sides and adds parentheses where needed.
 * Some nodes are shortened to fixed text, so different expressions can share a name.
 */
#include "engine/graph/cypher/parser/column_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/base/debug_text.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/parser/tokenizer.h"
#include "engine/graph/cypher/values/text_form.h"

namespace tarnel::engine::cypher {
namespace {

std::string join(const std::vector<Expression>& items) {
  std::string out;
  for (const auto& e : items) {
    if (!out.empty()) out += ", ";
    out += expression_column_name(e);
  }
  return out;
}

std::string_view op_text(ComparisonOp op) {
  switch (op) {
    case ComparisonOp::Equals:
      return "=";
    case ComparisonOp::NotEquals:
      return "<>";
    case ComparisonOp::LessThan:
      return "<";
    case ComparisonOp::LessThanEq:
      return "<=";
    case ComparisonOp::GreaterThan:
      return ">";
    case ComparisonOp::GreaterThanEq:
      return ">=";
    case ComparisonOp::RegexMatch:
      return "=~";
  }
  return "?";
}

std::string_view quantifier_word(ListQuantifier q) {
  switch (q) {
    case ListQuantifier::Any:
      return "any";
    case ListQuantifier::All:
      return "all";
    case ListQuantifier::None:
      return "none";
    case ListQuantifier::Single:
      return "single";
  }
  return "any";
}

// How tightly an expression's text binds, loosest first, as the parser groups operators: the
// written-out conditions, IS [NOT] NULL, + - ||, * / %, unary minus, the postfix forms (index,
// slice, property of a computed value), then every closed form (names, literals, calls,
// brackets, braces and the abbreviations).
enum class ColumnTextLevel : int {
  // The numeric order matters: operand_text compares levels with `>=` and binary_text adds 1 to
  // get the next tighter one. A new level has to be inserted at the place where it binds, not
  // appended.
  Condition,
  NullTest,
  Additive,
  Multiplicative,
  Negation,
  Postfix,
  Closed
};

// Has to stay in step with predicate_text: the five kinds listed here are the ones it spells out.
// Any other kind prints as a call-like placeholder that never needs parentheses, so a kind that
// gains real text there must move to Condition here.
ColumnTextLevel predicate_level(const Predicate& p) {
  if (p.is<Predicate::Comparison>() || p.is<Predicate::StartsWith>() ||
      p.is<Predicate::EndsWith>() || p.is<Predicate::Contains>() || p.is<Predicate::LabelCheck>()) {
    return ColumnTextLevel::Condition;
  }
  return ColumnTextLevel::Closed;  // "predicate(...)"
}

bool negative_number(const Value& v) {
  // The sign bit is tested instead of `< 0` because -0.0 is not less than zero but still carries a
  // minus sign.
  return (v.kind() == ValueKind::Int64 && v.as_int64() < 0) ||
         (v.kind() == ValueKind::Float64 && std::signbit(v.as_float64()));
}

ColumnTextLevel column_text_level(const Expression& e) {
  using E = Expression;
  if (e.is<E::Add>() || e.is<E::Subtract>() || e.is<E::Concat>()) return ColumnTextLevel::Additive;
  if (e.is<E::Multiply>() || e.is<E::Divide>() || e.is<E::Modulo>()) {
    return ColumnTextLevel::Multiplicative;
  }
  if (e.is<E::Negate>()) return ColumnTextLevel::Negation;
  // A negative literal ranks with unary minus, not with the other literals. As the base of an
  // index it gets parentheses, `(-5)[0]`, while as the right side of a product it does not, `a *
  // -5`.
  if (const auto* literal = e.as<E::Literal>();
      literal != nullptr && negative_number(literal->value)) {
    return ColumnTextLevel::Negation;  // its text starts with a minus sign
  }
  if (e.is<E::IndexAccess>() || e.is<E::ListSlice>() || e.is<E::ExprPropertyAccess>()) {
    return ColumnTextLevel::Postfix;
  }
  if (e.is<E::IsNull>() || e.is<E::IsNotNull>()) return ColumnTextLevel::NullTest;
  if (const auto* wrapped = e.as<E::PredicateExpr>()) return predicate_level(*wrapped->predicate);
  // Node types not tested above count as closed and never get parentheses. A new operator node
  // needs a test here, as the compiler does not ask for one.
  return ColumnTextLevel::Closed;
}

// The operand's text, in parentheses when it binds more loosely than `least` asks: read back, the
// text must group as the tree does.
std::string operand_text(const Expression& operand, ColumnTextLevel least) {
  std::string text = expression_column_name(operand);
  // For `(a + b) * c` the left operand is Additive (2) and Multiplicative (3) is asked for, so it
  // is wrapped; for `a * b + c` the left side is 3 against 2 and stays bare.
  if (column_text_level(operand) >= least) return text;
  return "(" + text + ")";
}

// A left-associative operator of `level`: its left operand may sit at the same level, its right
// operand must bind more tightly (a - (b - c) is not a - b - c).
std::string binary_text(const Expression& left, std::string_view op, const Expression& right,
                        ColumnTextLevel level) {
  // Additive (2) asks Multiplicative (3) of its right side, and Multiplicative asks Negation (4).
  // Callers pass only these two levels, so the sum is always a valid enumerator. The rule ignores
  // which operator it is, so `a + (b + c)` keeps its parentheses too.
  const auto tighter = static_cast<ColumnTextLevel>(static_cast<int>(level) + 1);
  return operand_text(left, level) + " " + std::string(op) + " " + operand_text(right, tighter);
}

// Only comparisons, the three text tests and label tests are written out; every other condition
// reads "predicate(...)".
std::string predicate_text(const Predicate& p) {
  // Both sides of a condition are read as IS [NOT] NULL tests or tighter.
  const auto side = [](const Expression& e) { return operand_text(e, ColumnTextLevel::NullTest); };
  // A comparison used as an operand is below NullTest and gets wrapped, so comparing `a = b` with
  // c reads `(a = b) = c`.
  if (const auto* c = p.as<Predicate::Comparison>()) {
    return fmt::format("{} {} {}", side(c->left), op_text(c->op), side(c->right));
  }
  if (const auto* s = p.as<Predicate::StartsWith>()) {
    return side(s->expr) + " STARTS WITH " + side(s->pattern);
  }
  if (const auto* e = p.as<Predicate::EndsWith>()) {
    return side(e->expr) + " ENDS WITH " + side(e->pattern);
  }
  if (const auto* c = p.as<Predicate::Contains>()) {
    return side(c->expr) + " CONTAINS " + side(c->pattern);
  }
  if (const auto* l = p.as<Predicate::LabelCheck>()) return l->variable + ":" + l->label;
  return "predicate(...)";
}

// Ascending order is the default and is left out; only DESC is written, as in `f() OVER (PARTITION
// BY a ORDER BY b DESC)`. With neither part the parentheses stay empty.
std::string window_text(const Expression::WindowFunction& w) {
  std::string out = w.name + "() OVER (";
  if (!w.partition_by.empty()) out += "PARTITION BY " + join(w.partition_by);
  if (!w.order_by.empty()) {
    if (!w.partition_by.empty()) out += " ";
    out += "ORDER BY ";
    for (std::size_t i = 0; i < w.order_by.size(); ++i) {
      if (i > 0) out += ", ";
      out += expression_column_name(w.order_by[i].expression);
      if (!w.order_by[i].ascending) out += " DESC";
    }
  }
  return out + ")";
}

std::string expression_text(const Expression& e) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        using E = Expression;
        if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          return x.variable + "." + x.property;
        } else if constexpr (std::is_same_v<T, E::Variable>) {
          return x.name;
        } else if constexpr (std::is_same_v<T, E::Literal>) {
          return value_text_form(x.value);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          return fmt::format("{}({}{})", x.name, x.distinct ? "DISTINCT " : "", join(x.args));
        } else if constexpr (std::is_same_v<T, E::Add>) {
          return binary_text(*x.left, "+", *x.right, ColumnTextLevel::Additive);
        } else if constexpr (std::is_same_v<T, E::Subtract>) {
          return binary_text(*x.left, "-", *x.right, ColumnTextLevel::Additive);
        } else if constexpr (std::is_same_v<T, E::Multiply>) {
          return binary_text(*x.left, "*", *x.right, ColumnTextLevel::Multiplicative);
        } else if constexpr (std::is_same_v<T, E::Divide>) {
          return binary_text(*x.left, "/", *x.right, ColumnTextLevel::Multiplicative);
        } else if constexpr (std::is_same_v<T, E::Modulo>) {
          return binary_text(*x.left, "%", *x.right, ColumnTextLevel::Multiplicative);
        } else if constexpr (std::is_same_v<T, E::Concat>) {
          return binary_text(*x.left, "||", *x.right, ColumnTextLevel::Additive);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          // Asking for Negation wraps sums and products, so the negated product of a and b reads
          // `-(a * b)`, distinct from `-a * b`, where only a is negated.
          return "-" + operand_text(*x.operand, ColumnTextLevel::Negation);
        } else if constexpr (std::is_same_v<T, E::Star>) {
          return "*";
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return "[" + join(x.items) + "]";
        } else if constexpr (std::is_same_v<T, E::Case>) {
          // The branches are not written out, so two CASE items without aliases in one RETURN get
          // the same name and parse_return_items asks for an AS.
          return "CASE";
        } else if constexpr (std::is_same_v<T, E::Parameter>) {
          return "$" + x.name;
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          std::string out = "[" + x.variable + " IN " + expression_column_name(*x.list_expr);
          // Only the presence of a filter shows in the name. The double dereference on the next
          // line unwraps first the optional, then the pointer-like holder of the expression.
          if (x.filter) out += " WHERE ...";
          if (x.map_expr) out += " | " + expression_column_name(**x.map_expr);
          return out + "]";
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          // The base must be Postfix or tighter, so `(a + b)[0]` keeps its parentheses. The index
          // itself needs none, since the brackets already delimit it.
          return operand_text(*x.expr, ColumnTextLevel::Postfix) + "[" +
                 expression_column_name(*x.index) + "]";
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          // An absent bound is left blank, giving `xs[..3]` or `xs[1..]`.
          return operand_text(*x.expr, ColumnTextLevel::Postfix) + "[" +
                 (x.start ? expression_column_name(**x.start) : "") + ".." +
                 (x.end ? expression_column_name(**x.end) : "") + "]";
        } else if constexpr (std::is_same_v<T, E::MapProjection>) {
          std::string out = x.variable + " {";
          bool first = true;
          for (const auto& item : x.items) {
            if (!first) out += ", ";
            first = false;
            if (const auto* prop = std::get_if<MapProjectionItem::Property>(&item.kind)) {
              out += "." + prop->name;
            } else if (const auto* alias = std::get_if<MapProjectionItem::Alias>(&item.kind)) {
              out += alias->key + ": " + expression_column_name(alias->expr);
            } else {
              out += ".*";
            }
          }
          return out + "}";
        } else if constexpr (std::is_same_v<T, E::IsNull>) {
          // The operand must bind more tightly than the test itself: `a + b IS NULL` needs no
          // parentheses, but a null test of a null test reads `(x IS NULL) IS NULL`.
          return operand_text(*x.operand, ColumnTextLevel::Additive) + " IS NULL";
        } else if constexpr (std::is_same_v<T, E::IsNotNull>) {
          return operand_text(*x.operand, ColumnTextLevel::Additive) + " IS NOT NULL";
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          std::string out = "{";
          for (std::size_t i = 0; i < x.entries.size(); ++i) {
            if (i > 0) out += ", ";
            out += x.entries[i].first + ": " + expression_column_name(x.entries[i].second);
          }
          return out + "}";
        } else if constexpr (std::is_same_v<T, E::QuantifiedList>) {
          return fmt::format("{}({} IN {} WHERE ...)", quantifier_word(x.quantifier), x.variable,
                             expression_column_name(*x.list_expr));
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          // The start value and the body are replaced by dots; only the variable names and the
          // list tell two reduce calls apart.
          return fmt::format("reduce({} = ..., {} IN {} | ...)", x.accumulator, x.variable,
                             expression_column_name(*x.list_expr));
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          return predicate_text(*x.predicate);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return operand_text(*x.expr, ColumnTextLevel::Postfix) + "." + x.property;
        } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
          return window_text(x);
        } else {
          // The assertion makes this branch mean exactly one type: a node type added to the
          // variant without a branch above stops the build here instead of being named
          // `count{...}`.
          static_assert(std::is_same_v<T, E::CountSubquery>);
          return "count{...}";
        }
      },
      e.kind);
}

}  // namespace

// Every recursive step in these helpers comes back through this function, so the stack is checked
// at each nesting level. Calling expression_text directly from a helper would bypass that.
std::string expression_column_name(const Expression& e) {
  return maybe_grow([&] { return expression_text(e); });
}

// An alias is used as it is; the text is built only when there is none. parse_return_items
// compares these names to find duplicates, so a change in the wording can alter which queries are
// accepted.
std::string return_item_name(const ReturnItem& item) {
  return item.alias ? *item.alias : expression_column_name(item.expression);
}

}  // namespace tarnel::engine::cypher

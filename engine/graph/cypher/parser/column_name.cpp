#include "engine/graph/cypher/parser/column_name.h"

#include <fmt/format.h>

#include <algorithm>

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

// Only comparisons, the three text tests and label tests are written out; every other condition
// reads "predicate(...)".
std::string predicate_text(const Predicate& p) {
  if (const auto* c = p.as<Predicate::Comparison>()) {
    return fmt::format("{} {} {}", expression_column_name(c->left), op_text(c->op),
                       expression_column_name(c->right));
  }
  if (const auto* s = p.as<Predicate::StartsWith>()) {
    return expression_column_name(s->expr) + " STARTS WITH " + expression_column_name(s->pattern);
  }
  if (const auto* e = p.as<Predicate::EndsWith>()) {
    return expression_column_name(e->expr) + " ENDS WITH " + expression_column_name(e->pattern);
  }
  if (const auto* c = p.as<Predicate::Contains>()) {
    return expression_column_name(c->expr) + " CONTAINS " + expression_column_name(c->pattern);
  }
  if (const auto* l = p.as<Predicate::LabelCheck>()) return l->variable + ":" + l->label;
  return "predicate(...)";
}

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
          return expression_column_name(*x.left) + " + " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Subtract>) {
          return expression_column_name(*x.left) + " - " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Multiply>) {
          return expression_column_name(*x.left) + " * " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Divide>) {
          return expression_column_name(*x.left) + " / " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Modulo>) {
          return expression_column_name(*x.left) + " % " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Concat>) {
          return expression_column_name(*x.left) + " || " + expression_column_name(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return "-" + expression_column_name(*x.operand);
        } else if constexpr (std::is_same_v<T, E::Star>) {
          return "*";
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return "[" + join(x.items) + "]";
        } else if constexpr (std::is_same_v<T, E::Case>) {
          return "CASE";
        } else if constexpr (std::is_same_v<T, E::Parameter>) {
          return "$" + x.name;
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          std::string out = "[" + x.variable + " IN " + expression_column_name(*x.list_expr);
          if (x.filter) out += " WHERE ...";
          if (x.map_expr) out += " | " + expression_column_name(**x.map_expr);
          return out + "]";
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          return expression_column_name(*x.expr) + "[" + expression_column_name(*x.index) + "]";
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          return expression_column_name(*x.expr) + "[" +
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
          return expression_column_name(*x.operand) + " IS NULL";
        } else if constexpr (std::is_same_v<T, E::IsNotNull>) {
          return expression_column_name(*x.operand) + " IS NOT NULL";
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
          return fmt::format("reduce({} = ..., {} IN {} | ...)", x.accumulator, x.variable,
                             expression_column_name(*x.list_expr));
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          return predicate_text(*x.predicate);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return expression_column_name(*x.expr) + "." + x.property;
        } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
          return window_text(x);
        } else {
          static_assert(std::is_same_v<T, E::CountSubquery>);
          return "count{...}";
        }
      },
      e.kind);
}

}  // namespace

std::string expression_column_name(const Expression& e) {
  return maybe_grow([&] { return expression_text(e); });
}

std::string return_item_name(const ReturnItem& item) {
  return item.alias ? *item.alias : expression_column_name(item.expression);
}

}  // namespace tarnel::engine::cypher

#pragma once
// Compact texts of parsed trees for parser tests: expressions and predicates as nested calls
// (Add(1, Multiply(2, 3)), Or(a <> false, ...)), clauses by kind with their main parts. Tests
// compare these texts; the complete debug rendering is exercised separately.

#include <fmt/format.h>

#include <string>

#include "engine/base/debug_text.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher::testing {

std::string expr_text(const Expression& e);
std::string pred_text(const Predicate& p);

inline std::string value_text(const Value& v) {
  switch (v.kind()) {
    case ValueKind::String:
      return fmt::format("'{}'", v.as_string());
    case ValueKind::Int64:
      return fmt::format("{}", v.as_int64());
    case ValueKind::Float64:
      return float_debug_text(v.as_float64());
    case ValueKind::Boolean:
      return v.as_boolean() ? "true" : "false";
    case ValueKind::Null:
      return "null";
    default:
      return "?";
  }
}

inline std::string list_text(const std::vector<Expression>& items) {
  std::string out;
  for (const auto& e : items) {
    if (!out.empty()) out += ", ";
    out += expr_text(e);
  }
  return out;
}

inline std::string opt_text(const std::optional<Box<Expression>>& e) {
  return e ? expr_text(**e) : "_";
}

inline std::string op_text(ComparisonOp op) {
  constexpr std::string_view kOps[] = {"=", "<>", "<", "<=", ">", ">=", "=~"};
  return std::string(kOps[static_cast<int>(op)]);
}

inline std::string order_text(const OrderItem& item) {
  std::string out = expr_text(item.expression) + (item.ascending ? " ASC" : " DESC");
  if (item.nulls) out += *item.nulls == NullsOrder::First ? " NULLS FIRST" : " NULLS LAST";
  return out;
}

inline std::string expr_text(const Expression& e) {
  using E = Expression;
  if (const auto* x = e.as<E::PropertyAccess>()) return x->variable + "." + x->property;
  if (const auto* x = e.as<E::Variable>()) return x->name;
  if (const auto* x = e.as<E::Literal>()) return value_text(x->value);
  if (const auto* x = e.as<E::FunctionCall>()) {
    return fmt::format("{}({}{})", x->name, x->distinct ? "DISTINCT " : "", list_text(x->args));
  }
  if (const auto* x = e.as<E::Add>()) {
    return fmt::format("Add({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Subtract>()) {
    return fmt::format("Subtract({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Multiply>()) {
    return fmt::format("Multiply({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Divide>()) {
    return fmt::format("Divide({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Modulo>()) {
    return fmt::format("Modulo({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Concat>()) {
    return fmt::format("Concat({}, {})", expr_text(*x->left), expr_text(*x->right));
  }
  if (const auto* x = e.as<E::Negate>()) return fmt::format("Negate({})", expr_text(*x->operand));
  if (e.is<E::Star>()) return "*";
  if (const auto* x = e.as<E::ListLiteral>()) return "[" + list_text(x->items) + "]";
  if (const auto* x = e.as<E::Case>()) {
    std::string out = "Case(" + opt_text(x->operand);
    for (const auto& w : x->when_clauses) {
      out += w.condition.predicate() ? " WHEN? " + pred_text(*w.condition.predicate())
                                     : " WHEN= " + expr_text(*w.condition.expression());
      out += " THEN " + expr_text(w.result);
    }
    return out + " ELSE " + opt_text(x->else_expr) + ")";
  }
  if (const auto* x = e.as<E::Parameter>()) return "$" + x->name;
  if (const auto* x = e.as<E::ListComprehension>()) {
    return fmt::format("Comprehension({}, {}, {}, {})", x->variable, expr_text(*x->list_expr),
                       x->filter ? pred_text(**x->filter) : "_", opt_text(x->map_expr));
  }
  if (const auto* x = e.as<E::IndexAccess>()) {
    return fmt::format("Index({}, {})", expr_text(*x->expr), expr_text(*x->index));
  }
  if (const auto* x = e.as<E::ListSlice>()) {
    return fmt::format("Slice({}, {}, {})", expr_text(*x->expr), opt_text(x->start),
                       opt_text(x->end));
  }
  if (const auto* x = e.as<E::MapProjection>()) {
    std::string out = "Projection(" + x->variable;
    for (const auto& item : x->items) {
      if (const auto* p = std::get_if<MapProjectionItem::Property>(&item.kind)) {
        out += ", ." + p->name;
      } else if (const auto* a = std::get_if<MapProjectionItem::Alias>(&item.kind)) {
        out += ", " + a->key + ": " + expr_text(a->expr);
      } else {
        out += ", .*";
      }
    }
    return out + ")";
  }
  if (const auto* x = e.as<E::IsNull>()) return fmt::format("IsNull({})", expr_text(*x->operand));
  if (const auto* x = e.as<E::IsNotNull>()) {
    return fmt::format("IsNotNull({})", expr_text(*x->operand));
  }
  if (const auto* x = e.as<E::MapLiteral>()) {
    std::string out = "{";
    for (const auto& [k, v] : x->entries) {
      if (out.size() > 1) out += ", ";
      out += k + ": " + expr_text(v);
    }
    return out + "}";
  }
  if (const auto* x = e.as<E::QuantifiedList>()) {
    constexpr std::string_view kQ[] = {"Any", "All", "None", "Single"};
    return fmt::format("{}({} IN {} WHERE {})", kQ[static_cast<int>(x->quantifier)], x->variable,
                       expr_text(*x->list_expr), pred_text(*x->filter));
  }
  if (const auto* x = e.as<E::Reduce>()) {
    return fmt::format("Reduce({}, {}, {}, {}, {})", x->accumulator, expr_text(*x->init),
                       x->variable, expr_text(*x->list_expr), expr_text(*x->body));
  }
  if (const auto* x = e.as<E::PredicateExpr>()) return "P(" + pred_text(*x->predicate) + ")";
  if (const auto* x = e.as<E::ExprPropertyAccess>()) {
    return fmt::format("Prop({}, {})", expr_text(*x->expr), x->property);
  }
  if (const auto* x = e.as<E::WindowFunction>()) {
    std::string orders;
    for (const auto& o : x->order_by) orders += (orders.empty() ? "" : ", ") + order_text(o);
    return fmt::format("Window({}, [{}], [{}])", x->name, list_text(x->partition_by), orders);
  }
  if (const auto* x = e.as<E::CountSubquery>()) {
    return fmt::format("CountSubquery({} patterns, groups {}, where {})", x->patterns.size(),
                       fmt::join(x->pattern_groups, ","),
                       x->where_clause ? pred_text(**x->where_clause) : "_");
  }
  return "?";
}

inline std::string pred_text(const Predicate& p) {
  using P = Predicate;
  if (const auto* x = p.as<P::Comparison>()) {
    return fmt::format("{} {} {}", expr_text(x->left), op_text(x->op), expr_text(x->right));
  }
  if (const auto* x = p.as<P::And>()) {
    return fmt::format("And({}, {})", pred_text(*x->left), pred_text(*x->right));
  }
  if (const auto* x = p.as<P::Or>()) {
    return fmt::format("Or({}, {})", pred_text(*x->left), pred_text(*x->right));
  }
  if (const auto* x = p.as<P::Xor>()) {
    return fmt::format("Xor({}, {})", pred_text(*x->left), pred_text(*x->right));
  }
  if (const auto* x = p.as<P::Not>()) return fmt::format("Not({})", pred_text(*x->operand));
  if (const auto* x = p.as<P::IsNull>()) return fmt::format("IsNull({})", expr_text(x->operand));
  if (const auto* x = p.as<P::IsNotNull>()) {
    return fmt::format("IsNotNull({})", expr_text(x->operand));
  }
  if (const auto* x = p.as<P::In>()) {
    return fmt::format("In({}, [{}])", expr_text(x->expr), list_text(x->list));
  }
  if (const auto* x = p.as<P::StartsWith>()) {
    return fmt::format("StartsWith({}, {})", expr_text(x->expr), expr_text(x->pattern));
  }
  if (const auto* x = p.as<P::EndsWith>()) {
    return fmt::format("EndsWith({}, {})", expr_text(x->expr), expr_text(x->pattern));
  }
  if (const auto* x = p.as<P::Contains>()) {
    return fmt::format("Contains({}, {})", expr_text(x->expr), expr_text(x->pattern));
  }
  if (const auto* x = p.as<P::Exists>()) {
    return fmt::format("Exists({} patterns, groups {}, where {})", x->patterns.size(),
                       fmt::join(x->pattern_groups, ","),
                       x->where_clause ? pred_text(**x->where_clause) : "_");
  }
  if (const auto* x = p.as<P::InExpression>()) {
    return fmt::format("InExpr({}, {})", expr_text(x->expr), expr_text(x->list_expr));
  }
  if (const auto* x = p.as<P::LabelCheck>()) {
    return fmt::format("{}:{}{}", x->variable, x->label,
                       x->label_param ? " param " + *x->label_param : "");
  }
  return "?";
}

// The query's parse failure message, or the empty text on success.
inline std::string parse_error(std::string_view text) {
  auto r = tokenize_and_parse(text);
  if (r) return "";
  const auto* s = r.error().as<EngineError::CypherSyntax>();
  return s == nullptr ? "not a syntax error" : s->message;
}

// The first line of the failure message (without the snippet).
inline std::string parse_error_head(std::string_view text) {
  std::string m = parse_error(text);
  return m.substr(0, m.find('\n'));
}

}  // namespace tarnel::engine::cypher::testing

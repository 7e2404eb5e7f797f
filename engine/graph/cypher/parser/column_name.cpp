#include "engine/graph/cypher/parser/column_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "engine/base/debug_text.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/exec/expression/text_form.h"
#include "engine/graph/cypher/tokenizer.h"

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

using NameSet = std::set<std::string>;

void add_pattern_names(const std::vector<Pattern>& patterns, NameSet& scope) {
  for (const auto& pattern : patterns) {
    for (const auto& el : pattern.elements) {
      if (const NodePattern* n = el.node(); n != nullptr && n->variable) scope.insert(*n->variable);
      if (const EdgePattern* e = el.edge(); e != nullptr && e->variable) scope.insert(*e->variable);
    }
  }
}

void add_create_names(const std::vector<CreatePattern>& patterns, NameSet& scope) {
  for (const auto& pattern : patterns) {
    for (const auto& el : pattern.elements) {
      if (const auto* n = std::get_if<CreateNodePattern>(&el.kind); n && n->variable) {
        scope.insert(*n->variable);
      }
      if (const auto* e = std::get_if<CreateEdgePattern>(&el.kind); e && e->variable) {
        scope.insert(*e->variable);
      }
    }
  }
}

std::vector<std::string> projection_columns(const std::vector<ReturnItem>& items,
                                            const NameSet& scope) {
  std::vector<std::string> columns;
  for (const auto& item : items) {
    if (item.expression.is<Expression::Star>() && !item.alias) {
      columns.insert(columns.end(), scope.begin(), scope.end());
    } else {
      columns.push_back(return_item_name(item));
    }
  }
  return columns;
}

std::string_view set_operation_word(SetOperationKind kind) {
  switch (kind) {
    case SetOperationKind::Union:
      return "UNION";
    case SetOperationKind::Intersect:
      return "INTERSECT";
    case SetOperationKind::Except:
      return "EXCEPT";
  }
  return "UNION";
}

std::string column_list_text(const std::vector<std::string>& columns) {
  std::string out = "[";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_text(columns[i]);
  }
  return out + "]";
}

}  // namespace

std::string set_operation_column_mismatch(SetOperationKind kind,
                                          const std::vector<std::string>& left,
                                          const std::vector<std::string>& right) {
  return fmt::format(
      "All sub queries in a {} must have the same return column names (left side {} != right "
      "side {}).",
      set_operation_word(kind), column_list_text(left), column_list_text(right));
}

namespace {

ParseResult<std::vector<std::string>> columns_of(const std::vector<Clause>& clauses,
                                                 NameSet scope) {
  std::vector<std::string> columns;
  for (const Clause& clause : clauses) {
    if (const auto* m = clause.as<Clause::Match>()) {
      add_pattern_names(m->clause.patterns, scope);
      for (const auto& pa : m->clause.path_assignments) scope.insert(pa.variable);
    } else if (const auto* om = clause.as<Clause::OptionalMatch>()) {
      add_pattern_names(om->clause.patterns, scope);
      for (const auto& pa : om->clause.path_assignments) scope.insert(pa.variable);
    } else if (const auto* u = clause.as<Clause::Unwind>()) {
      scope.insert(u->clause.alias);
    } else if (const auto* l = clause.as<Clause::LoadCsv>()) {
      scope.insert(l->clause.variable);
    } else if (const auto* w = clause.as<Clause::With>()) {
      const auto names = projection_columns(w->clause.items, scope);
      scope = NameSet(names.begin(), names.end());
    } else if (const auto* r = clause.as<Clause::Return>()) {
      columns = projection_columns(r->clause.items, scope);
    } else if (const auto* c = clause.as<Clause::Call>()) {
      for (const auto& y : c->clause.yield_items) scope.insert(y.alias.value_or(y.name));
    } else if (const auto* cr = clause.as<Clause::Create>()) {
      add_create_names(cr->clause.patterns, scope);
    } else if (const auto* mg = clause.as<Clause::Merge>()) {
      add_create_names({mg->clause.pattern}, scope);
    } else if (const auto* sq = clause.as<Clause::CallSubquery>()) {
      auto body = maybe_grow([&] { return columns_of(sq->body->clauses, scope); });
      if (!body) return body;
      scope.insert(body->begin(), body->end());
    } else if (const auto* un = clause.as<Clause::Union>()) {
      auto right = maybe_grow([&] { return columns_of(un->clause.query->clauses, scope); });
      if (!right) return right;
      if (*right != columns) {
        return std::unexpected(set_operation_column_mismatch(un->clause.kind, columns, *right));
      }
      return columns;
    }
  }
  return columns;
}

}  // namespace

std::string expression_column_name(const Expression& e) {
  return maybe_grow([&] { return expression_text(e); });
}

std::string return_item_name(const ReturnItem& item) {
  return item.alias ? *item.alias : expression_column_name(item.expression);
}

ParseResult<std::vector<std::string>> check_union_column_names(
    const std::vector<Clause>& clauses, const std::vector<std::string>& scope,
    const std::vector<std::string>& imported) {
  NameSet names(scope.begin(), scope.end());
  names.insert(imported.begin(), imported.end());
  return columns_of(clauses, std::move(names));
}

}  // namespace tarnel::engine::cypher

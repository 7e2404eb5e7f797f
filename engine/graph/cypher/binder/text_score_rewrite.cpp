/*
 * Walks every clause in place and turns text_score calls into vector_score calls, collecting the
 * query texts on the way. Clause dispatch picks the expressions of each clause kind, a tree walk
 * finds the calls inside them, and the call rewrite checks and changes each one. One
 * TextScoreInputs is shared by reference through all levels, nested UNION parts and subquery
 * bodies included, so numbering runs on across the query. A message from any level is passed
 * straight up and ends the walk.
 */
#include "engine/graph/cypher/binder/text_score_rewrite.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/tree_walk.h"

namespace tarnel::engine::cypher {
namespace {

using Outcome = std::optional<std::string>;

// The tree walk's visitor: rewrites each text_score call it meets and keeps the first message.
struct CallRewriter {
  TextScoreInputs& inputs;
  const QueryParams& params;
  Outcome error;

  bool parameter(const std::string&) { return true; }
  bool label_check(Predicate::LabelCheck&) { return true; }
  bool subquery_pattern(Pattern&) { return true; }
  // Calls of other names are descended into, so a text_score nested in another function's
  // arguments is found. A rewritten call is skipped as a whole, and a message stops the walk,
  // which leaves the first one in `error`.
  tree_walk::Next function_call(Expression::FunctionCall& call) {
    if (call.name != "text_score") return tree_walk::Next::Children;
    error = rewrite_text_score_call(call, inputs, params);
    return error ? tree_walk::Next::Stop : tree_walk::Next::SkipChildren;
  }
};

// Carries the shared inputs and parameters through the clause dispatch. Each helper visits its
// items in order and returns at the first message; an absent optional part counts as success.
struct Walk {
  TextScoreInputs& inputs;
  const QueryParams& params;

  Outcome expr(Expression& e) const { return rewrite_text_score(e, inputs, params); }
  Outcome pred(Predicate& p) const { return rewrite_text_score_in_predicate(p, inputs, params); }
  Outcome list(std::vector<Expression>& items) const {
    for (Expression& item : items) {
      if (auto error = expr(item)) return error;
    }
    return std::nullopt;
  }
  Outcome items(std::vector<ReturnItem>& items) const {
    for (ReturnItem& item : items) {
      if (auto error = expr(item.expression)) return error;
    }
    return std::nullopt;
  }
  Outcome where(std::optional<WhereClause>& clause) const {
    return clause ? pred(clause->predicate) : std::nullopt;
  }
  // Property and map items carry a value expression to search; an item of any other kind is passed
  // over.
  Outcome set_items(std::vector<SetItem>& set) const {
    for (SetItem& item : set) {
      if (auto* property = std::get_if<SetItem::Property>(&item.kind)) {
        if (auto error = expr(property->expression)) return error;
      } else if (auto* map = std::get_if<SetItem::Map>(&item.kind)) {
        if (auto error = expr(map->expression)) return error;
      }
    }
    return std::nullopt;
  }
  // One generic lambda serves every element kind, so each alternative of `element.kind` must have
  // a `properties` sequence of key and expression pairs. Only the values are searched.
  Outcome created(CreatePattern& pattern) const {
    for (CreateElement& element : pattern.elements) {
      auto error = std::visit(
          [&](auto& e) -> Outcome {
            for (auto& [key, value] : e.properties) {
              if (auto failed = expr(value)) return failed;
            }
            return std::nullopt;
          },
          element.kind);
      if (error) return error;
    }
    return std::nullopt;
  }
  Outcome clauses(std::vector<Clause>& list) const {
    for (Clause& clause : list) {
      if (auto error = rewrite_text_score_in_clause(clause, inputs, params)) return error;
    }
    return std::nullopt;
  }
};

// The order of visits within a clause decides the numbering of new parameters: projection items
// come before HAVING or WHERE, ON CREATE before ON MATCH, and a FOREACH list before its body. A
// clause kind not named here falls to the last branch and is left as it is, so a new kind that
// holds expressions needs its own branch.
Outcome walk_clause(Clause& clause, const Walk& w) {
  return std::visit(
      [&](auto& c) -> Outcome {
        using T = std::remove_cvref_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Clause::Match> ||
                      std::is_same_v<T, Clause::OptionalMatch>) {
          return w.where(c.clause.where_clause);
        } else if constexpr (std::is_same_v<T, Clause::Where> ||
                             std::is_same_v<T, Clause::Filter>) {
          return w.pred(c.clause.predicate);
        } else if constexpr (std::is_same_v<T, Clause::Return>) {
          if (auto error = w.items(c.clause.items)) return error;
          return c.clause.having ? w.pred(*c.clause.having) : std::nullopt;
        } else if constexpr (std::is_same_v<T, Clause::With>) {
          if (auto error = w.items(c.clause.items)) return error;
          return w.where(c.clause.where_clause);
        } else if constexpr (std::is_same_v<T, Clause::OrderBy>) {
          for (OrderItem& item : c.clause.items) {
            if (auto error = w.expr(item.expression)) return error;
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Clause::Skip> || std::is_same_v<T, Clause::Limit>) {
          return w.expr(c.clause.count);
        } else if constexpr (std::is_same_v<T, Clause::Unwind>) {
          return w.expr(c.clause.expression);
        } else if constexpr (std::is_same_v<T, Clause::LoadCsv>) {
          return w.expr(c.clause.source);
        } else if constexpr (std::is_same_v<T, Clause::Union>) {
          // Nested clause lists go back through rewrite_text_score_in_clause, which is what gives
          // each nesting level its stack check.
          return w.clauses(c.clause.query->clauses);
        } else if constexpr (std::is_same_v<T, Clause::CallSubquery>) {
          return w.clauses(c.body->clauses);
        } else if constexpr (std::is_same_v<T, Clause::Create>) {
          for (CreatePattern& pattern : c.clause.patterns) {
            if (auto error = w.created(pattern)) return error;
          }
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, Clause::Merge>) {
          if (auto error = w.created(c.clause.pattern)) return error;
          if (c.clause.on_create) {
            if (auto error = w.set_items(*c.clause.on_create)) return error;
          }
          return c.clause.on_match ? w.set_items(*c.clause.on_match) : std::nullopt;
        } else if constexpr (std::is_same_v<T, Clause::Set>) {
          return w.set_items(c.clause.items);
        } else if constexpr (std::is_same_v<T, Clause::Delete>) {
          return w.list(c.clause.expressions);
        } else if constexpr (std::is_same_v<T, Clause::Foreach>) {
          if (auto error = w.expr(c.list)) return error;
          return w.clauses(c.body);
        } else if constexpr (std::is_same_v<T, Clause::Call>) {
          for (auto& [name, argument] : c.clause.parameters) {
            if (auto error = w.expr(argument)) return error;
          }
          return std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      clause.kind);
}

// The parameter standing for `text`: the one it already has, else a new one.
std::string text_parameter(TextScoreInputs& inputs, const std::string& text) {
  // Texts are compared whole. For the texts "a", "b", "a" in that order the names are __ts_0,
  // __ts_1 and again __ts_0, and two texts are collected. The index moves only when a text is new.
  const auto known = std::ranges::find(inputs.texts, text, [](const auto& p) { return p.second; });
  if (known != inputs.texts.end()) return known->first;
  std::string name = fmt::format("__ts_{}", inputs.next_index++);
  inputs.texts.emplace_back(name, text);
  return name;
}

}  // namespace

// All checks come before the first change, so a call that yields a message keeps its name and
// arguments. For example, text_score(n, 'title', 'cats') becomes vector_score(n, 'title_emb',
// $__ts_0), while a fourth or fifth argument stays where it was.
Outcome rewrite_text_score_call(Expression::FunctionCall& call, TextScoreInputs& inputs,
                                const QueryParams& params) {
  if (call.args.size() < 3 || call.args.size() > 5) {
    return "text_score() requires 3 arguments: (node, text_column, query_text) with optional "
           "metric and final options map";
  }
  // The column must be a literal because its name is built into the new argument now, before any
  // row exists.
  const auto* column = call.args[1].as<Expression::Literal>();
  if (column == nullptr || column->value.kind() != ValueKind::String) {
    return "text_score(): second argument must be a string literal column name";
  }
  // Copied, because the literal it is read from is overwritten below.
  const std::string column_name(column->value.as_string());
  // Set only when the query is a string. It stays empty for the list forms, and the third argument
  // is then kept.
  std::optional<std::string> text;
  const Expression& query = call.args[2];
  if (const auto* literal = query.as<Expression::Literal>();
      literal != nullptr && literal->value.kind() == ValueKind::String) {
    text = std::string(literal->value.as_string());
  } else if (literal != nullptr && literal->value.kind() == ValueKind::List) {
  } else if (query.is<Expression::ListLiteral>()) {
  } else if (const auto* parameter = query.as<Expression::Parameter>()) {
    // The parameter's value is needed already here: a string has to be embedded, a list is used as
    // the vector. A string parameter is replaced by the generated one, so the caller's own
    // parameter keeps its text, and it shares a generated name with a literal of the same text.
    const auto found = params.find(parameter->name);
    if (found == params.end()) {
      return fmt::format("text_score(): parameter ${} not found", parameter->name);
    }
    if (found->second.kind() == ValueKind::String) {
      // This branch accepts the list by its kind alone; the elements are not looked at.
      text = std::string(found->second.as_string());
    } else if (found->second.kind() != ValueKind::List) {
      return fmt::format("text_score(): parameter ${} must be a string or a list of numbers",
                         parameter->name);
    }
  } else {
    return "text_score(): third argument must be a string literal, a list of numbers, or a "
           "$parameter";
  }
  call.name = "vector_score";
  call.args[1] = Expression::Literal{Value::string(fmt::format("{}_emb", column_name))};
  // `text` owns its characters, so replacing the argument it came from does not affect it.
  if (text) call.args[2] = Expression::Parameter{text_parameter(inputs, *text)};
  return std::nullopt;
}

Outcome rewrite_text_score(Expression& expression, TextScoreInputs& inputs,
                           const QueryParams& params) {
  CallRewriter rewriter{inputs, params, std::nullopt};
  (void)tree_walk::walk_expression(expression, rewriter);
  return std::move(rewriter.error);
}

Outcome rewrite_text_score_in_predicate(Predicate& predicate, TextScoreInputs& inputs,
                                        const QueryParams& params) {
  CallRewriter rewriter{inputs, params, std::nullopt};
  (void)tree_walk::walk_predicate(predicate, rewriter);
  return std::move(rewriter.error);
}

Outcome rewrite_text_score_in_clause(Clause& clause, TextScoreInputs& inputs,
                                     const QueryParams& params) {
  // Recursion through UNION parts, subquery and FOREACH bodies passes this point at each level, so
  // the stack is extended here when it runs short.
  return maybe_grow([&] { return walk_clause(clause, Walk{inputs, params}); });
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string>
prepare_text_score_parameters(std::vector<Clause>& clauses, const QueryParams& params) {
  TextScoreInputs inputs;
  for (Clause& clause : clauses) {
    // The clauses are changed as the loop goes, so after a message the calls already rewritten
    // stay rewritten and refer to parameters nobody will bind. Such a clause list must not be run.
    if (auto error = rewrite_text_score_in_clause(clause, inputs, params)) {
      return std::unexpected(std::move(*error));
    }
  }
  // The explicit move is needed: a member of a local is not moved implicitly on return, and the
  // texts would be copied.
  return std::move(inputs.texts);
}

}  // namespace tarnel::engine::cypher

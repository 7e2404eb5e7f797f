#pragma once
// The clause parsers: the dispatcher that reads a sequence of clauses, the reading clauses
// (MATCH by delegation, WHERE, FILTER, WITH, RETURN, ORDER BY, SKIP/OFFSET, LIMIT, UNWIND, the set
// operations, CALL procedures and CALL { } subqueries, LOAD CSV, FINISH, FORMAT), the writing
// clauses (CREATE, INSERT, MERGE, SET, DELETE, REMOVE, FOREACH) and the readers they share.
//
// Clause forms that nest whole queries (set-operation arms, CALL { } bodies, FOREACH bodies)
// count against the same nesting limit as expressions and continue on a fresh stack segment when
// the stack runs low, so a chain of any length fails cleanly instead of exhausting the stack.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

struct ClauseSequence {
  std::vector<Clause> clauses;
  OutputFormat output_format = OutputFormat::Default;
};

[[nodiscard]] Box<CypherQuery> box_query(CypherQuery q);

// Reads clauses up to the end of the tokens, or up to a '}' when `inside_braces`.
[[nodiscard]] ParseResult<ClauseSequence> parse_clause(Parser& p, bool inside_braces);

[[nodiscard]] ParseResult<std::vector<ReturnItem>> parse_return_items(Parser& p);
[[nodiscard]] ParseResult<ReturnItem> parse_return_item(Parser& p);
// '{' key ':' value, ... '}'; with `allow_where_key` the keyword WHERE is accepted as the key
// "where".
[[nodiscard]] ParseResult<std::vector<std::pair<std::string, Expression>>> parse_property_map(
    Parser& p, bool allow_where_key);
[[nodiscard]] ParseResult<std::uint8_t> parse_field_terminator(Parser& p);
[[nodiscard]] ParseResult<CypherQuery> parse_set_operation_rhs(Parser& p, bool inside_braces);
[[nodiscard]] ParseResult<OutputFormat> parse_format_clause(Parser& p, bool inside_subquery);
// name [AS alias], ... (at least one).
[[nodiscard]] ParseResult<std::vector<YieldItem>> parse_yield_items(Parser& p);

// CALL procedures and CALL { } subqueries, at CALL.
[[nodiscard]] ParseResult<Clause> parse_call(Parser& p);
[[nodiscard]] ParseResult<std::vector<std::string>> check_call_subquery_import(
    const WithClause& with);
[[nodiscard]] ParseStatus check_call_subquery_body(const std::vector<Clause>& clauses);
[[nodiscard]] ParseStatus check_call_subquery(const std::vector<Clause>& body,
                                              const SubqueryImport& import);

// Writing clauses, each at its first token.
[[nodiscard]] ParseResult<Clause> parse_create(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_insert(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_merge(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_set_clause(Parser& p);
[[nodiscard]] ParseResult<std::vector<SetItem>> parse_set_items(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_delete(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_remove(Parser& p);
[[nodiscard]] ParseResult<Clause> parse_foreach(Parser& p);
[[nodiscard]] ParseResult<CreatePattern> parse_create_pattern(Parser& p);
[[nodiscard]] ParseResult<CreateNodePattern> parse_create_node(Parser& p);
[[nodiscard]] ParseResult<CreateNodePattern> parse_insert_node(Parser& p);

// Counts one clause-level descent (a nested query) and runs `fn` with stack to spare; `depth`
// is restored afterwards.
template <class F>
auto nested_clause_parse(Parser& p, F&& fn) -> decltype(fn());

}  // namespace tarnel::engine::cypher

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {

template <class F>
auto nested_clause_parse(Parser& p, F&& fn) -> decltype(fn()) {
  DepthGuard guard(p);
  if (auto r = enter_nesting(p); !r) return std::unexpected(r.error());
  return maybe_grow(std::forward<F>(fn));
}

}  // namespace tarnel::engine::cypher

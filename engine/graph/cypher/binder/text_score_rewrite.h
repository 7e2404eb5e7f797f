#pragma once
// The rewrite of text_score(node, text_column, query_text) before a query runs. The engine does
// not embed texts while it executes; instead each call becomes
//   vector_score(node, "{text_column}_emb", $__ts_N, ...)
// over the column holding the stored embeddings of the text column, with the query text moved
// into a generated parameter ("__ts_0", "__ts_1", ... in order of first appearance; one text, one
// parameter). The query entry embeds the collected texts and binds each parameter to its vector.
// A query text given as a list of numbers (a literal or a parameter holding a list) is already a
// vector and is left in place.
//
// Every expression reachable from the clauses is searched (projections, predicates, ORDER BY,
// SKIP and LIMIT, UNWIND and LOAD CSV sources, write clauses' values, CALL arguments, UNION parts
// and CALL { } bodies); pattern property maps hold conditions, not expressions, and are not. The
// arguments of a rewritten call are not searched further.
//
// Functions over a tree the calling thread owns; the parameters are only read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

// The texts of one query's text_score calls: (generated parameter name, query text), each text
// once, in order of first appearance.
struct TextScoreInputs {
  std::vector<std::pair<std::string, std::string>> texts;
  std::uint64_t next_index = 0;
};

// Each returns nothing, or the message of the first malformed call; the walk stops there.
[[nodiscard]] std::optional<std::string> rewrite_text_score_call(Expression::FunctionCall& call,
                                                                 TextScoreInputs& inputs,
                                                                 const QueryParams& params);
[[nodiscard]] std::optional<std::string> rewrite_text_score(Expression& expression,
                                                            TextScoreInputs& inputs,
                                                            const QueryParams& params);
[[nodiscard]] std::optional<std::string> rewrite_text_score_in_predicate(Predicate& predicate,
                                                                         TextScoreInputs& inputs,
                                                                         const QueryParams& params);
[[nodiscard]] std::optional<std::string> rewrite_text_score_in_clause(Clause& clause,
                                                                      TextScoreInputs& inputs,
                                                                      const QueryParams& params);

// Rewrites every call of the clauses and returns the texts to embed, or the first message (then
// nothing is returned of what was collected).
[[nodiscard]] std::expected<std::vector<std::pair<std::string, std::string>>, std::string>
prepare_text_score_parameters(std::vector<Clause>& clauses, const QueryParams& params);

}  // namespace tarnel::engine::cypher

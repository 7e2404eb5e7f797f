/*
 * Routes a function name to its handler through a chain of exact comparisons with lower-case
 * spellings, and hands back the handler's result unchanged. Argument checks are left to the
 * handlers. Two groups end in an error right here: text_score and the aggregate names in the
 * table. A name that matches nothing returns an empty outcome, which is different from an error.
 */
#include "engine/graph/cypher/exec/functions/utility.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/json_values.h"
#include "engine/graph/cypher/exec/functions/random_values.h"
#include "engine/graph/cypher/exec/functions/score_fuse.h"
#include "engine/graph/cypher/exec/functions/text_bm25.h"
#include "engine/graph/cypher/exec/functions/validity.h"
#include "engine/graph/cypher/exec/functions/vector_score.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::array<std::string_view, 9> kClaimedAggregates = {
    "sum", "avg", "min", "max", "std", "count", "stdev", "mean", "collect"};

}  // namespace

FamilyOutcome utility_function(const CypherExecutor& executor, std::string_view name,
                               std::span<const Expression> args, const ResultRow& row) {
  if (name == "vector_score") return vector_score_call(executor, args, row);
  if (name == "embedding_norm") return embedding_norm_call(executor, args, row);
  if (name == "text_bm25") return text_bm25_call(executor, args, row);
  if (name == "score_fuse") return score_fuse_call(executor, args, row);
  if (name == "text_score") {
    return function_error(
        "text_score() requires set_embedder(). Call g.set_embedder(model) first.");
  }
  if (name == "valid_at") return valid_at_call(executor, args, row);
  if (name == "valid_during") return valid_during_call(executor, args, row);
  // The handler receives neither the arguments nor the row, so rand(5) takes the same path as
  // rand() and its argument is not evaluated.
  if (name == "rand" || name == "random") return rand_call();
  if (name == "randomuuid") return random_uuid_call(args);
  if (name == "parse_json" || name == "from_json") return parse_json_call(executor, args, row);
  // Claiming these names turns a misplaced sum into a specific message; returning nullopt would
  // merely say that the family does not know it.
  if (std::find(kClaimedAggregates.begin(), kClaimedAggregates.end(), name) !=
      kClaimedAggregates.end()) {
    return function_error(
        fmt::format("Aggregate function '{}' cannot be used outside of RETURN/WITH", name));
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher

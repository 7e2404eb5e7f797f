#pragma once
// The first stage of pattern parsing: cutting one pattern out of the query's tokens and writing it
// back as compact pattern text for `parse_match_pattern`, and the pattern lists of MATCH, EXISTS,
// COUNT and size(...).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

// At MATCH (OPTIONAL already consumed when `optional`): the patterns, the path assignment and,
// for OPTIONAL MATCH, a following WHERE.
[[nodiscard]] ParseResult<MatchClause> parse_match_clause_body(Parser& p, bool optional);

// One or more patterns separated by commas.
[[nodiscard]] ParseResult<std::vector<Pattern>> parse_pattern_list(Parser& p);

// Cuts one pattern out of the tokens; the text may be empty. Leaves the cursor on the first token
// after the pattern.
[[nodiscard]] ParseResult<std::string> collect_pattern_text(Parser& p);

struct GroupedPatterns {
  std::vector<Pattern> patterns;
  std::vector<std::uint64_t> groups;  // one group number per pattern
};

// The pattern list of EXISTS { } and COUNT { } (closing RBrace) and size(...) (closing RParen).
// The closing token and a WHERE after the patterns are left to the caller.
[[nodiscard]] ParseResult<GroupedPatterns> parse_exists_pattern(Parser& p, TokenKind closing);

}  // namespace tarnel::engine::cypher

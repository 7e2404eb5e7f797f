#pragma once
// The text-analysis functions of the string family: text_edit_distance, text_normalize,
// text_jaccard, text_ngrams, text_contains_any, text_starts_with_any and text_match_regex.
//
// text_ngrams refuses a result above the 256 MiB collection safety limit (32 bytes for each
// value plus the bytes of its text) before building it. text_match_regex compiles through the
// shared pattern cache; its x flag (verbose patterns), which RE2 lacks, is applied by dropping
// unescaped white space and #-comments outside character classes before compiling.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/call_deadline.h"
#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not one of these functions.
[[nodiscard]] FamilyOutcome text_analysis_function(const CypherExecutor& executor,
                                                   std::string_view name,
                                                   std::span<const Expression> args,
                                                   const ResultRow& row);

// The Levenshtein distance of two texts over characters, unit costs; memory linear in the
// shorter one. The table is quadratic in time, so the stop conditions are read while it fills:
// none once they hold.
[[nodiscard]] std::optional<std::uint64_t> text_edit_distance(std::string_view a,
                                                              std::string_view b,
                                                              const CallDeadline& stop);

// Alphanumeric characters lower-cased, runs of white space as one blank, everything else
// dropped, no blank at either end.
[[nodiscard]] std::string text_normalize(std::string_view text);

// `pattern` in verbose form made plain: unescaped white space and #-comments (to the end of the
// line) outside character classes removed.
[[nodiscard]] std::string strip_verbose_pattern(std::string_view pattern);

}  // namespace tarnel::engine::cypher

#pragma once
// The "Did you mean" hint of schema and configuration errors: the candidate closest to a misspelt
// name, when it is close enough to be a plausible typo.

#include <span>
#include <string>
#include <string_view>

namespace tarnel::engine::cypher {

// Optimal-string-alignment distance over characters (Unicode scalar values): insertion,
// deletion, substitution and the transposition of two adjacent characters each cost 1.
[[nodiscard]] std::size_t osa_distance(std::string_view a, std::string_view b);

// " Did you mean '{}'?" (leading space included) naming the first candidate, in list order, at the
// smallest distance from `word` not above max(characters of word, 3) / 3; candidates equal to
// `word` are skipped. Empty when none qualifies.
[[nodiscard]] std::string closest_name_hint(std::string_view word,
                                            std::span<const std::string> candidates);
[[nodiscard]] std::string closest_name_hint(std::string_view word,
                                            std::span<const std::string_view> candidates);

}  // namespace tarnel::engine::cypher

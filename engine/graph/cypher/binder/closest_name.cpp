/*
 * Measures how many edits separate two names and turns the nearest candidate into a hint. Both
 * public forms of the hint share one template, which decodes the names to characters before
 * comparing them, so a multi-byte character counts as one edit.
 */
#include "engine/graph/cypher/binder/closest_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "engine/graph/cypher/parser/text_chars.h"

namespace tarnel::engine::cypher {

namespace {

// Only three rows are kept, so memory grows with the length of b, not with the product of both
// lengths.
std::size_t osa_distance_chars(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // Three rows of the dynamic-programming table: two back for transpositions.
  std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, before[j - 2] + 1);
      }
      current[j] = best;
    }
    // Rotates the rows: the finished row becomes previous, and the oldest one becomes current, to
    // be overwritten.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

template <class Candidate>
std::string hint_over(std::string_view word, std::span<const Candidate> candidates) {
  const std::vector<char32_t> chars = decode_chars(word);
  // Integer division: up to 5 characters allow 1 edit, 6 to 8 allow 2.
  const std::size_t threshold = std::max<std::size_t>(chars.size(), 3) / 3;
  std::optional<std::string_view> best;
  std::size_t best_distance = std::numeric_limits<std::size_t>::max();
  for (const Candidate& candidate : candidates) {
    const std::string_view text = candidate;
    if (text == word) continue;
    const std::size_t distance = osa_distance_chars(chars, decode_chars(text));
    // The strict comparison with best_distance keeps the earlier candidate on a tie.
    if (distance <= threshold && distance < best_distance) {
      best = text;
      best_distance = distance;
    }
  }
  return best ? fmt::format(" Did you mean '{}'?", *best) : std::string();
}

}  // namespace

std::size_t osa_distance(std::string_view a, std::string_view b) {
  return osa_distance_chars(decode_chars(a), decode_chars(b));
}

std::string closest_name_hint(std::string_view word, std::span<const std::string> candidates) {
  return hint_over(word, candidates);
}

std::string closest_name_hint(std::string_view word, std::span<const std::string_view> candidates) {
  return hint_over(word, candidates);
}

}  // namespace tarnel::engine::cypher

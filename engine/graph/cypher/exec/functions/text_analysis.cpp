/*
 * Evaluates the text functions of the query language: each call function checks its argument
 * count, evaluates the arguments against the row, and hands plain text to a helper.
 * text_analysis_function picks the call by exact name and returns none for other names, so the
 * dispatcher can look elsewhere. Mostly, a main argument that is not text gives Null, while a
 * wrong argument count or a malformed option is an error. Work is done on whole characters, not
 * bytes, wherever lengths or boundaries count. Edit distance also watches the query's stop
 * conditions, because its cost grows with the product of the two lengths.
 */
#include "engine/graph/cypher/exec/functions/text_analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/string.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/values/regex_cache.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// The byte length is an upper bound on the number of characters, so the reserve spares the loop
// any regrowth.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const TextCharacter c = character_at(text, at);
    out.push_back(c.code_point);
    at += c.size;
  }
  return out;
}

EvalResult edit_distance_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return function_error("text_edit_distance() requires 2 arguments");
  TARNEL_TRY(const Value a, coerced(ex, args[0], row));
  TARNEL_TRY(const Value b, coerced(ex, args[1], row));
  if (!is_string(a) || !is_string(b)) return Value::null();
  const std::optional<std::uint64_t> distance =
      text_edit_distance(a.as_string(), b.as_string(), CallDeadline{ex.deadline, ex.cancel});
  if (!distance) {
    // The distance is none when a stop condition held during the work. The conditions are read
    // again to find the message, and the fallback covers a second reading that reports nothing.
    return function_error(
        stop_condition_error(ex.deadline, ex.cancel).value_or(std::string(kQueryCancelled)));
  }
  return Value::int64(static_cast<std::int64_t>(*distance));
}

EvalResult normalize_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return function_error("text_normalize() requires 1 argument");
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  if (!is_string(text)) return Value::null();
  return Value::string(text_normalize(text.as_string()));
}

// The maximal runs of characters that are not white space.
std::vector<std::string_view> white_space_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  bool in_token = false;
  for (std::size_t at = 0; at < text.size();) {
    const TextCharacter c = character_at(text, at);
    const bool blank = is_unicode_white_space(c.code_point);
    // A token ends at the first blank after it. The token that runs to the end of the text meets
    // no such blank and is added after the loop.
    if (blank && in_token) tokens.push_back(text.substr(start, at - start));
    if (!blank && !in_token) start = at;
    in_token = !blank;
    at += c.size;
  }
  if (in_token) tokens.push_back(text.substr(start));
  return tokens;
}

// Similarity is the number of shared distinct tokens over the number of distinct tokens in either
// text. "a b b" and "b c" give {a, b} and {b, c}: 1 shared, 2 + 2 - 1 = 3 in all, so 1/3.
EvalResult jaccard_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2 && args.size() != 3) {
    return function_error("text_jaccard() requires 2-3 arguments: (a, b [, separator])");
  }
  TARNEL_TRY(const Value a, coerced(ex, args[0], row));
  TARNEL_TRY(const Value b, coerced(ex, args[1], row));
  Value separator;
  if (args.size() == 3) {
    TARNEL_TRY(separator, evaluate_expression(ex, args[2], row));
    // A separator that is present but Null is an error, not a request for the white-space default,
    // and this is decided before the two texts are checked.
    if (!is_string(separator)) return function_error("text_jaccard(): separator must be a string");
  }
  if (!is_string(a) || !is_string(b)) return Value::null();
  const auto tokens = [&](std::string_view text) {
    const std::vector<std::string_view> list =
        args.size() == 3 ? split_text(text, separator.as_string()) : white_space_tokens(text);
    // The sets hold views, not copies, so the values a and b must outlive them. Repeated tokens
    // collapse here.
    return std::unordered_set<std::string_view>(list.begin(), list.end());
  };
  const std::unordered_set<std::string_view> left = tokens(a.as_string());
  const std::unordered_set<std::string_view> right = tokens(b.as_string());
  // Two texts without tokens count as identical; without this the division below would be 0 by 0.
  if (left.empty() && right.empty()) return Value::float64(1.0);
  std::size_t both = 0;
  for (const std::string_view token : left) both += right.contains(token) ? 1 : 0;
  const std::size_t either = left.size() + right.size() - both;
  return Value::float64(static_cast<double>(both) / static_cast<double>(either));
}

// A negative n is read as an unsigned count, so it exceeds every text and gives no n-grams.
EvalResult ngrams_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return function_error("text_ngrams() requires 2 arguments: (string, n)");
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  TARNEL_TRY(const Value n_value, evaluate_expression(ex, args[1], row));
  if (!is_string(text) || n_value.kind() != ValueKind::Int64) return Value::null();
  if (n_value.as_int64() == 0) return function_error("text_ngrams(): n must be ≥ 1");
  const auto n = static_cast<std::uint64_t>(n_value.as_int64());
  const std::string_view s = text.as_string();
  // The offsets include the end of the text as a last entry, hence the minus one below and the
  // valid index i + n for the last n-gram.
  const std::vector<std::size_t> offsets = character_offsets(s);
  const std::uint64_t characters = offsets.size() - 1;
  if (n > characters) return Value::list({});
  // "abcd" with n = 2 has 4 - 2 + 1 = 3 n-grams: ab, bc and cd. The test above keeps the unsigned
  // subtraction from wrapping.
  const std::uint64_t count = characters - n + 1;
  // The result is priced before anything is allocated, because overlapping n-grams can take far
  // more room than the text. The three n-grams of "abcd" cost 3 * 32 + 6 = 102 bytes. The 128-bit
  // sum cannot wrap, so the comparison with the limit holds.
  unsigned __int128 bytes = static_cast<unsigned __int128>(count) * kValueBytes;
  for (std::uint64_t i = 0; i < count; ++i) bytes += offsets[i + n] - offsets[i];
  if (bytes > kCollectionSafetyBytes) {
    return function_error(fmt::format(
        "text_ngrams() would materialize {} bytes, exceeding the 256 MiB collection safety limit",
        bytes));
  }
  std::vector<Value> grams;
  grams.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    grams.push_back(Value::string(s.substr(offsets[i], offsets[i + n] - offsets[i])));
  }
  return Value::list(std::move(grams));
}

// text_contains_any and text_starts_with_any: the first needle that passes ends the call.
EvalResult any_needle_call(const CypherExecutor& ex, std::string_view name, Args args,
                           const ResultRow& row) {
  if (args.empty()) return function_error(fmt::format("{}() requires at least 1 argument", name));
  TARNEL_TRY(const Value text_value, coerced(ex, args[0], row));
  if (!is_string(text_value)) return Value::null();
  const std::string_view text = text_value.as_string();
  const bool contains = name == "text_contains_any";
  const auto passes = [&](const Value& needle) {
    // A needle that is not text is passed over without an error. An empty needle passes under both
    // names, since it is found at the start of every text.
    if (!is_string(needle)) return false;
    return contains ? text.find(needle.as_string()) != std::string_view::npos
                    : text.starts_with(needle.as_string());
  };
  const auto any_of = [&](const std::vector<Value>& needles) {
    return std::any_of(needles.begin(), needles.end(), passes);
  };
  // Two arguments are the one form in which the needles may come as a list. With three or more,
  // each argument is a single needle, and a list among them does not match.
  if (args.size() == 2) {
    TARNEL_TRY(const Value needles, evaluate_expression(ex, args[1], row));
    if (is_string(needles)) {
      const std::string_view s = needles.as_string();
      // Text in square brackets is read as a list written out as text, so it is not searched for
      // as it stands. Front and back must differ, so a lone bracket does not qualify.
      if (!s.empty() && s.front() == '[' && s.back() == ']') {
        return Value::boolean(any_of(value_to_list(needles)));
      }
      return Value::boolean(passes(needles));
    }
    if (needles.kind() == ValueKind::List) return Value::boolean(any_of(needles.as_list()));
    return Value::boolean(false);
  }
  // Needles are evaluated one at a time, so an argument after the first match is not evaluated and
  // an error in it goes unseen.
  for (std::size_t i = 1; i < args.size(); ++i) {
    TARNEL_TRY(const Value needle, evaluate_expression(ex, args[i], row));
    if (passes(needle)) return Value::boolean(true);
  }
  return Value::boolean(false);
}

// The pattern text actually compiled: the flags in a leading group; the x flag, which RE2 does
// not know, applied to the pattern itself and left out of the group.
EvalResult regex_pattern_text(std::string_view pattern, std::string_view flags) {
  std::string group;
  bool verbose = false;
  for (std::size_t at = 0; at < flags.size();) {
    // Steps by whole characters so that an unknown flag outside ASCII is quoted intact in the
    // message.
    const std::size_t end = character_end(flags, at);
    const std::string_view flag = flags.substr(at, end - at);
    if (flag != "i" && flag != "m" && flag != "s" && flag != "x" && flag != "U") {
      return function_error(
          fmt::format("text_match_regex() unknown flag '{}'; valid: i, m, s, x, U", flag));
    }
    if (flag == "x") {
      verbose = true;
    } else {
      group += flag;
    }
    at = end;
  }
  const std::string body = verbose ? strip_verbose_pattern(pattern) : std::string(pattern);
  // With x alone no flag is left for the group, so the stripped pattern stands by itself. Flags
  // "ix" on "a b" give "(?i)ab".
  if (verbose && group.empty()) return Value::string(body);
  return Value::string(fmt::format("(?{}){}", group, body));
}

EvalResult match_regex_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2 && args.size() != 3) {
    return function_error("text_match_regex() requires 2 or 3 args: (text, pattern[, flags])");
  }
  TARNEL_TRY(const Value text, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value pattern, evaluate_expression(ex, args[1], row));
  Value flags;
  if (args.size() == 3) {
    TARNEL_TRY(flags, evaluate_expression(ex, args[2], row));
    // Null flags count as absent. Any other non-text value is an error even when the text is Null,
    // since this check comes first.
    if (!is_string(flags) && !flags.is_null()) {
      return function_error("text_match_regex() flags must be a string");
    }
  }
  // A Null text gives Null whatever the pattern is, but a Null pattern does so only beside a real
  // text: a number with a Null pattern is an error.
  if (text.is_null() || (is_string(text) && pattern.is_null())) return Value::null();
  if (!is_string(text) || !is_string(pattern)) {
    return function_error("text_match_regex() expects (string, string[, string])");
  }
  Value compiled_text = pattern;
  if (is_string(flags)) {
    TARNEL_TRY(compiled_text, regex_pattern_text(pattern.as_string(), flags.as_string()));
  }
  // The flags are part of the compiled text, so one pattern under different flags reaches the
  // shared cache as different texts.
  auto compiled = compile_regex_shared(compiled_text.as_string());
  if (!compiled) {
    return function_error(fmt::format("text_match_regex() invalid pattern: {}", compiled.error()));
  }
  return Value::boolean(regex_partial_match(*compiled, text.as_string()));
}

// ASCII blanks only; other Unicode white space stays in a verbose pattern and is matched
// literally.
bool is_verbose_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<std::uint64_t> text_edit_distance(std::string_view a, std::string_view b,
                                                const CallDeadline& stop) {
  // Cells of the table between two readings of the stop conditions: a row of a short text is
  // cheap, so the clock is read by work done, not once a row.
  constexpr std::uint64_t kCellsPerCheck = std::uint64_t{1} << 16;
  // Equal bytes mean distance 0, which spares the whole table.
  if (a == b) return 0;
  std::vector<char32_t> x = code_points(a);
  std::vector<char32_t> y = code_points(b);
  if (x.empty()) return y.size();
  if (y.empty()) return x.size();
  if (x.size() < y.size()) std::swap(x, y);  // x walks the outer loop; rows follow y
  // Two rows are enough, because a cell depends only on its left neighbour and on the row above.
  // Before round j, previous[i] is the distance between the first j - 1 characters of x and the
  // first i of y.
  std::vector<std::uint64_t> previous(y.size() + 1);
  std::vector<std::uint64_t> current(y.size() + 1);
  for (std::size_t i = 0; i <= y.size(); ++i) previous[i] = i;
  std::uint64_t cells = 0;
  std::uint64_t next_check = kCellsPerCheck;
  for (std::size_t j = 1; j <= x.size(); ++j) {
    // Tested between rows, so a row once begun is finished. With 100 characters in y, the first
    // reading comes after 656 rows, at 65600 cells; a small table finishes without one.
    if (cells >= next_check) {
      if (deadline_expired(stop)) return std::nullopt;
      next_check = cells + kCellsPerCheck;
    }
    cells += y.size();
    current[0] = j;
    for (std::size_t i = 1; i <= y.size(); ++i) {
      // The diagonal cell costs nothing extra when the characters agree. For "ab" against "b" the
      // rows run [0, 1], [1, 1], [2, 1], and the last cell gives 1.
      const std::uint64_t substitute = previous[i - 1] + (x[j - 1] == y[i - 1] ? 0 : 1);
      current[i] = std::min({previous[i] + 1, current[i - 1] + 1, substitute});
    }
    std::swap(previous, current);
  }
  // The swap after each row leaves the finished one in previous, not in current.
  return previous[y.size()];
}

std::string text_normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Starts as if after a blank, so leading white space writes nothing.
  bool at_gap = true;
  for (std::size_t at = 0; at < text.size();) {
    const TextCharacter c = character_at(text, at);
    if (is_unicode_alphanumeric(c.code_point)) {
      append_character_lower(out, text.substr(at, c.size));
      at_gap = false;
    } else if (is_unicode_white_space(c.code_point)) {
      if (!at_gap) out += ' ';
      at_gap = true;
    }
    at += c.size;
  }
  // Runs are already folded to one blank, so at most one can be left at the end.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string strip_verbose_pattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\') {
      // An escape is copied with the byte after it, so an escaped blank or "#" survives and an
      // escaped bracket neither opens nor closes a class. A lone backslash at the end is copied by
      // itself, as substr stops at the end of the text.
      out += pattern.substr(i, 2);
      i += 2;
    } else if (in_class) {
      if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
        // A named class such as [:alpha:] inside a class runs to its own ":]".
        const std::size_t close = pattern.find(":]", i + 2);
        // Without a closing ":]" the "[" is copied as an ordinary member and scanning goes on at
        // the next byte.
        const std::size_t end = close == std::string_view::npos ? i + 1 : close + 2;
        out += pattern.substr(i, end - i);
        i = end;
        continue;
      }
      if (c == ']') in_class = false;
      out += c;
      ++i;
    } else if (c == '[') {
      in_class = true;
      out += c;
      ++i;
      // A "]" first in a class (after an optional "^") is a literal member.
      if (i < pattern.size() && pattern[i] == '^') out += pattern[i++];
      // Copied here so that the class branch does not take it for the end: in "[] #]" the blank
      // and the "#" are still members and must stay.
      if (i < pattern.size() && pattern[i] == ']') out += pattern[i++];
    } else if (is_verbose_blank(c)) {
      // Also drops the line feed that ends a comment, since the comment loop stops in front of it:
      // "a b # c", a line feed and "d" become "abd".
      ++i;
    } else if (c == '#') {
      while (i < pattern.size() && pattern[i] != '\n') ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

FamilyOutcome text_analysis_function(const CypherExecutor& executor, std::string_view name,
                                     Args args, const ResultRow& row) {
  if (name == "text_edit_distance") return edit_distance_call(executor, args, row);
  if (name == "text_normalize") return normalize_call(executor, args, row);
  if (name == "text_jaccard") return jaccard_call(executor, args, row);
  if (name == "text_ngrams") return ngrams_call(executor, args, row);
  if (name == "text_contains_any" || name == "text_starts_with_any") {
    return any_needle_call(executor, name, args, row);
  }
  if (name == "text_match_regex") return match_regex_call(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher

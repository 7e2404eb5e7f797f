/*
 * Each scalar string call is picked by its lower-case name, has its arguments counted and
 * evaluated, and ends as a string, a list, Null or an error. In the functions that take a position
 * or count, characters are first turned into byte offsets by the UTF-8 helpers, and the text is
 * then cut as a byte view. Searching for a delimiter or a search string works on bytes directly.
 * Replacement runs in two passes, one that measures the result and one that builds it, and both
 * must find the same matches. A name that matches nothing here is handed on to the text-analysis
 * functions, whose answer is returned as it is.
 */
#include "engine/graph/cypher/exec/functions/string.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/base/unicode_text.h"
#include "engine/base/utf8_characters.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/expression/walk_stop.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/text_analysis.h"
#include "engine/graph/cypher/values/text_form.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

Value string_list(const std::vector<std::string_view>& pieces) {
  std::vector<Value> items;
  items.reserve(pieces.size());
  for (const std::string_view piece : pieces) items.push_back(Value::string(piece));
  return Value::list(std::move(items));
}

// toUpper, toLower and toString: at least one argument, the first read raw, the rest ignored.
EvalResult first_argument_call(const CypherExecutor& ex, std::string_view name, Args args,
                               const ResultRow& row) {
  if (args.empty()) return function_error(fmt::format("{}() requires at least one argument", name));
  // The argument is not coerced here, unlike the first argument of split, replace, substring,
  // left, right and the trims. An Int64 therefore gives Null from toUpper but its text from
  // toString.
  TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
  if (name == "tostring") {
    if (v.is_null()) return Value::null();
    // An error from this check ends the call before the text form is built.
    TARNEL_TRY_VOID(check_stop_before_walk(ex, v));
    return Value::string(value_text_form(v));
  }
  if (!is_string(v)) return Value::null();
  const bool upper = name == "toupper" || name == "touppercase";
  return Value::string(upper ? unicode_upper(v.as_string()) : unicode_lower(v.as_string()));
}

// Only the text is coerced: a number whose text form is 123 splits at '2' into '1' and '3', while
// a delimiter that is not a String gives Null. The delimiter is evaluated even when the text is
// Null, so its error still ends the call.
EvalResult split_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return function_error("split() requires 2 arguments: string, delimiter");
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  TARNEL_TRY(const Value delimiter, evaluate_expression(ex, args[1], row));
  if (!is_string(text) || !is_string(delimiter)) return Value::null();
  // The pieces view the local text, so the list has to be made from them before this function
  // returns.
  return string_list(split_text(text.as_string(), delimiter.as_string()));
}

// The size of replace()'s result, computed before it is built: the text plus, for each
// occurrence, the replacement in place of the search (an empty search inserts before every
// character and at the end).
unsigned __int128 replaced_size(std::string_view text, std::string_view search,
                                std::string_view replacement) {
  using U = unsigned __int128;
  // For the text 'ab' and the replacement '-' this is 2 + 3 * 1 = 5, the length of '-a-b-'. The
  // 128-bit type keeps the product of two 64-bit sizes from wrapping.
  if (search.empty()) return U{text.size()} + U{character_count(text) + 1} * replacement.size();
  std::uint64_t count = 0;
  // The scan resumes after the whole match, so 'aaa' holds 'aa' once. It must step as replace_all
  // does, or the size checked against the limit would not be the size built.
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, at + search.size())) {
    ++count;
  }
  // Matches do not overlap, so the subtraction cannot fall below zero. Replacing 'an' by 'o' in
  // 'banana' gives 6 - 2 * 2 + 2 * 1 = 4, for 'booa'.
  return U{text.size()} - U{count} * search.size() + U{count} * replacement.size();
}

// The size only reserves memory; the content depends on the three texts alone. An empty search
// needs its own branch because find would match it without moving forward, and the main loop would
// not end.
std::string replace_all(std::string_view text, std::string_view search,
                        std::string_view replacement, std::size_t size) {
  std::string out;
  out.reserve(size);
  if (search.empty()) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = character_end(text, at);
      out += replacement;
      out += text.substr(at, end - at);
      at = end;
    }
    out += replacement;
    return out;
  }
  std::size_t from = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, from)) {
    out += text.substr(from, at - from);
    out += replacement;
    from = at + search.size();
  }
  // What follows the last match, or the whole text when there was none.
  out += text.substr(from);
  return out;
}

EvalResult replace_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 3) {
    return function_error("replace() requires 3 arguments: string, search, replacement");
  }
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  TARNEL_TRY(const Value search, evaluate_expression(ex, args[1], row));
  TARNEL_TRY(const Value replacement, evaluate_expression(ex, args[2], row));
  if (!is_string(text) || !is_string(search) || !is_string(replacement)) return Value::null();
  const unsigned __int128 size =
      replaced_size(text.as_string(), search.as_string(), replacement.as_string());
  // Compared while still 128 bits wide, so the narrowing cast below sees only sizes within the
  // limit. A result of exactly the limit is accepted.
  if (size > kCollectionSafetyBytes) {
    return function_error(fmt::format(
        "replace() would materialize {} bytes, exceeding the 256 MiB collection safety limit",
        size));
  }
  return Value::string(replace_all(text.as_string(), search.as_string(), replacement.as_string(),
                                   static_cast<std::size_t>(size)));
}

EvalResult substring_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2 && args.size() != 3) {
    return function_error("substring() requires 2-3 arguments: string, start [, length]");
  }
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  TARNEL_TRY(const Value start, evaluate_expression(ex, args[1], row));
  Value length;
  if (args.size() == 3) {
    TARNEL_TRY(length, evaluate_expression(ex, args[2], row));
    // An explicit Null length gives Null; it does not mean "to the end", which is what leaving the
    // argument out means.
    if (length.kind() != ValueKind::Int64) return Value::null();
  }
  if (!is_string(text) || start.kind() != ValueKind::Int64) return Value::null();
  std::string_view rest = text.as_string();
  // The start counts from zero and a negative one is read as 0. The length is then measured from
  // the new beginning: start 1 and length 3 on 'hello' leave 'ello', then 'ell'.
  rest.remove_prefix(
      prefix_bytes(rest, static_cast<std::uint64_t>(std::max<std::int64_t>(start.as_int64(), 0))));
  if (args.size() == 3) {
    const auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(length.as_int64(), 0));
    rest = rest.substr(0, prefix_bytes(rest, n));
  }
  return Value::string(rest);
}

// left and right: a negative count is read as an unsigned one, so it takes the whole text.
EvalResult left_right_call(const CypherExecutor& ex, std::string_view name, Args args,
                           const ResultRow& row) {
  const bool left = name == "left";
  if (args.size() != 2) {
    return function_error(left ? "left() requires 2 arguments: string, length"
                               : "right() requires 2 arguments: string, length");
  }
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  TARNEL_TRY(const Value length, evaluate_expression(ex, args[1], row));
  if (!is_string(text) || length.kind() != ValueKind::Int64) return Value::null();
  const std::string_view s = text.as_string();
  const auto n = static_cast<std::uint64_t>(length.as_int64());
  if (left) return Value::string(s.substr(0, prefix_bytes(s, n)));
  const std::uint64_t count = character_count(s);
  // Returning here keeps count - n from wrapping. For 'hello' and 2 the code goes on to skip 5 - 2
  // = 3 characters and returns 'lo'.
  if (n >= count) return Value::string(s);
  return Value::string(s.substr(prefix_bytes(s, count - n)));
}

EvalResult trim_call(const CypherExecutor& ex, std::string_view name, Args args,
                     const ResultRow& row) {
  const bool both = name == "trim" || name == "btrim";
  if (args.size() != 1) {
    return function_error(both ? "trim() requires 1 argument: string"
                               : fmt::format("{}() requires 1 argument: string", name));
  }
  TARNEL_TRY(const Value text, coerced(ex, args[0], row));
  if (!is_string(text)) return Value::null();
  const std::string_view s = text.as_string();
  // Both ends are trimmed once, and the one-sided forms then give back the end they must keep. For
  // two spaces, 'ab' and one space, begin is 2: ltrim takes everything from byte 2, rtrim the
  // first 2 + 2 bytes.
  const std::string_view trimmed = trim_white_space(s);
  if (both || trimmed.empty()) return Value::string(trimmed);
  const auto begin = static_cast<std::size_t>(trimmed.data() - s.data());
  if (name == "ltrim") return Value::string(s.substr(begin));
  return Value::string(s.substr(0, begin + trimmed.size()));
}

}  // namespace

std::vector<std::string_view> split_text(std::string_view text, std::string_view delimiter) {
  std::vector<std::string_view> pieces;
  // Tested before the delimiter, so an empty text with an empty delimiter gives one empty piece
  // instead of no pieces.
  if (text.empty()) {
    pieces.emplace_back();
    return pieces;
  }
  if (delimiter.empty()) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = character_end(text, at);
      pieces.push_back(text.substr(at, end - at));
      at = end;
    }
    return pieces;
  }
  std::size_t from = 0;
  for (std::size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + delimiter.size();
  }
  // Added even when empty, so 'a,,b,' cut at ',' gives 'a', '', 'b' and ''.
  pieces.push_back(text.substr(from));
  return pieces;
}

FamilyOutcome string_function(const CypherExecutor& executor, std::string_view name, Args args,
                              const ResultRow& row) {
  if (name == "toupper" || name == "touppercase" || name == "tolower" || name == "tolowercase" ||
      name == "tostring") {
    return first_argument_call(executor, name, args, row);
  }
  if (name == "split") return split_call(executor, args, row);
  if (name == "replace") return replace_call(executor, args, row);
  if (name == "substring") return substring_call(executor, args, row);
  if (name == "left" || name == "right") return left_right_call(executor, name, args, row);
  if (name == "trim" || name == "btrim" || name == "ltrim" || name == "rtrim") {
    return trim_call(executor, name, args, row);
  }
  return text_analysis_function(executor, name, args, row);
}

}  // namespace tarnel::engine::cypher

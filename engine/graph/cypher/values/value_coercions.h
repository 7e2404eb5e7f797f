#pragma once
// Coercions of values and of list-, map- and number-shaped texts. Property values often arrive as
// text standing for a list ("[1, 2, 3]"), a map ("{name: 'x', n: 2}") or a query vector
// ("[0.1, 0.2]"); these helpers turn such text, and values in general, into the forms the
// evaluator, the predicates, the functions and the procedures work on.
//
// Texts are UTF-8; "trimmed" means without leading and trailing Unicode White_Space. Every helper
// is a pure function: no graph, no state, no locks; results are owned by the caller.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/schema_command.h"

namespace tarnel::engine::cypher {

// The pieces of `text` between the commas that stand outside quoted runs ('...' or "...", where a
// quote after a backslash does not close) and outside brackets ((), [], {}); untrimmed, the last
// always present, so an empty text gives one empty piece.
[[nodiscard]] std::vector<std::string_view> split_top_level_commas(std::string_view text);

// A whole text read as a 64-bit integer: an optional "+" or "-", then one or more ASCII digits
// and nothing else, within the signed 64-bit range; none otherwise.
[[nodiscard]] std::optional<std::int64_t> read_int64(std::string_view text);

// A whole text read as a decimal float: an optional sign, then a decimal number in the C form
// (digits, fraction and exponent) or inf, infinity or nan in any letter case; none otherwise.
[[nodiscard]] std::optional<double> read_float(std::string_view text);

// The value a literal text stands for, trimmed first: empty and "null" give Null; a decimal
// integer within 64 bits an Int64; any other decimal float (and inf, infinity, nan in any case) a
// Float64; "true" and "false" a Boolean; a text quoted at both ends with one quote character its
// unescaped inner text (a backslash keeps the next character and drops itself), or the node
// reference of '__nref:N'; anything else the trimmed text itself.
[[nodiscard]] Value parse_scalar_literal(std::string_view text);

// A list's elements; the items of a list-shaped text ("[1, 'a']", read one level deep with
// `parse_scalar_literal`); the empty list for everything else, Null included.
[[nodiscard]] std::vector<Value> value_to_list(const Value& value);

// The value of `key` in a map-shaped text "{k: v, ...}", keys bare or quoted. None when the text
// is not map-shaped, when no entry has the key, or as soon as an entry without a colon comes
// before the match.
[[nodiscard]] std::optional<Value> map_text_get(std::string_view text, std::string_view key);

// One piece of a query-vector text, trimmed, as a 32-bit float; else the message that names it.
[[nodiscard]] Result<float, std::string> parse_vector_component(std::string_view piece);

// A query vector written as text "[0.1, 0.2]"; the message of the first piece that does not read,
// or of a text without its brackets.
[[nodiscard]] Result<std::vector<float>, std::string> parse_query_vector_text(
    std::string_view text);

// A String or Null unchanged; any other value as the String of its text form (text_form.h).
[[nodiscard]] Value value_to_text_or_null(Value value);

// The output name of a yielded column: the alias of the first YIELD item of that column, else the
// column name; none when the column is not yielded.
[[nodiscard]] std::optional<std::string> yield_output_name(std::span<const YieldItem> items,
                                                           std::string_view column);

// The text of the String parameter `name` of a procedure's parameter map (the `{...}` argument of
// a CALL); none when the map lacks the name or holds another kind under it. Callers word their own
// message for none.
[[nodiscard]] std::optional<std::string> param_string(const PropMap& params, std::string_view name);

}  // namespace tarnel::engine::cypher

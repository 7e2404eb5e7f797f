/*
 * Turns a JSON text into an engine Value in two passes: the JSON layer builds a tree, then convert
 * walks that tree depth first and rebuilds it bottom up. The nesting limit is enforced in the
 * second pass, and one branch that is too deep discards the whole result. Inside, a missing
 * optional means failure while a Null Value is a legal result; parse_json_call merges the two only
 * at the very end.
 */
#include "engine/graph/cypher/exec/functions/json_values.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"
#include "engine/graph/cypher/exec/functions/family_support.h"

namespace tarnel::engine::cypher {
namespace {

Value number_value(const json::Number& n) {
  // Unsigned values are compared with the Int64 maximum before the cast, so 9223372036854775807
  // stays an integer while 9223372036854775808 goes on to Float64.
  constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (n.is_u64() && n.u64() <= kInt64Max) return Value::int64(static_cast<std::int64_t>(n.u64()));
  if (n.is_i64()) return Value::int64(n.i64());
  const double d = n.as_f64();
  // A number that is not finite as a double becomes Null; this affects that number alone, not the
  // document around it.
  return std::isfinite(d) ? Value::float64(d) : Value::null();
}

// `depth` counts the arrays and objects that enclose `tree`; none past the limit.
std::optional<Value> convert(const json::Value& tree, std::size_t depth) {
  switch (tree.kind()) {
    case json::ValueKind::Null:
      return Value::null();
    case json::ValueKind::Bool:
      return Value::boolean(tree.as_bool());
    case json::ValueKind::Number:
      return number_value(tree.as_number());
    case json::ValueKind::String:
      return Value::string(tree.as_string());
    case json::ValueKind::Array: {
      // The outermost container is met at depth 0, so 127 nested arrays use depths 0 to 126 and a
      // 128th, met at 127, is refused even when empty. Scalars inside the 127th are still accepted
      // because they skip this check.
      if (depth >= kParseJsonMaxDepth) return std::nullopt;
      std::vector<Value> items;
      items.reserve(tree.as_array().size());
      for (const json::Value& element : tree.as_array()) {
        std::optional<Value> item = convert(element, depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return Value::list(std::move(items));
    }
    case json::ValueKind::Object: {
      if (depth >= kParseJsonMaxDepth) return std::nullopt;
      std::vector<PropEntry> entries;
      entries.reserve(tree.as_object().size());
      for (const auto& [key, member] : tree.as_object()) {
        std::optional<Value> item = convert(member, depth + 1);
        if (!item) return std::nullopt;
        entries.push_back(PropEntry{key, std::move(*item)});
      }
      return Value::map(prop_map_from_pairs(std::move(entries)));
    }
  }
  // Every case above returns, so only a kind outside the listed ones gets here.
  return std::nullopt;
}

}  // namespace

std::optional<Value> value_from_json_text(std::string_view text) {
  json::DecodeResult<json::Value> tree = json::parse_value(text);
  if (!tree) return std::nullopt;
  return convert(*tree, 0);
}

EvalResult parse_json_call(const CypherExecutor& ex, std::span<const Expression> args,
                           const ResultRow& row) {
  if (args.size() != 1) return function_error("parse_json() requires exactly 1 argument");
  TARNEL_TRY(const Value text, evaluate_expression(ex, args[0], row));
  if (!is_string(text)) return Value::null();
  std::optional<Value> value = value_from_json_text(text.as_string());
  // A valid document consisting of null and a text that does not read both come out as Null here.
  return value ? std::move(*value) : Value::null();
}

}  // namespace tarnel::engine::cypher

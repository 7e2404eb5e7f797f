/*
 * Answers the calls that measure, reverse or pick from lists, maps and texts, and hands range on
 * to its own function. collection_function compares the name and forwards the unevaluated
 * arguments, so each helper decides what to evaluate and when. An evaluation error passes straight
 * out of the helper as the call's outcome, while an empty outcome tells the dispatcher to try the
 * next family.
 */
#include "engine/graph/cypher/exec/functions/collection.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/utf8_characters.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/range.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

Value count_of(std::size_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// size and length: the first argument measured, the others ignored.
EvalResult measure_call(const CypherExecutor& ex, std::string_view name, Args args,
                        const ResultRow& row) {
  if (args.empty()) return function_error(fmt::format("{}() requires at least one argument", name));
  if (name == "length") {
    // A path binding is looked up before any projected value of the same name, and answers with
    // its stored hop count without building the path.
    if (const auto* variable = args[0].as<Expression::Variable>()) {
      if (const PathBinding* path = row_path(row, variable->name)) return count_of(path->hops);
    }
  }
  // A value the row holds is measured in place: evaluating the variable would copy it whole.
  const auto* variable = args[0].as<Expression::Variable>();
  const Value* held = variable != nullptr ? row.projected_value(variable->name) : nullptr;
  // Declared outside the branch because `held` may point at it until the switch is done.
  Value evaluated;
  if (held == nullptr) {
    TARNEL_TRY(evaluated, evaluate_expression(ex, args[0], row));
    held = &evaluated;
  }
  const Value& v = *held;
  switch (v.kind()) {
    case ValueKind::List:
      return count_of(v.as_list().size());
    case ValueKind::Map:
      return count_of(v.as_map().size());
    case ValueKind::String:
      return count_of(character_count(v.as_string()));
    case ValueKind::Path:
      // A path value has a length but no size: with two relationships, length gives 2 and size
      // gives Null.
      return name == "length" ? count_of(v.as_path().rels.size()) : Value::null();
    default:
      return Value::null();
  }
}

// Arguments after the first non-Null value are not evaluated, so an error in them does not
// surface; an error in an earlier one ends the call. With no arguments the result is Null.
EvalResult coalesce_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  for (const Expression& arg : args) {
    TARNEL_TRY(Value v, evaluate_expression(ex, arg, row));
    if (!v.is_null()) return v;
  }
  return Value::null();
}

Value reversed_list(std::vector<Value> items) {
  std::reverse(items.begin(), items.end());
  return Value::list(std::move(items));
}

// Walks from the end and copies whole UTF-8 characters, stepping back over continuation bytes
// (10xxxxxx) to the lead byte. For "aé", bytes 61 C3 A9, it first copies bytes 1 to 2, then byte
// 0, giving "éa". Reversing single bytes would break the encoding.
std::string reversed_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    out += text.substr(start, end - start);
    end = start;
  }
  return out;
}

EvalResult reverse_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return function_error("reverse() requires 1 argument");
  TARNEL_TRY(Value v, evaluate_expression(ex, args[0], row));
  if (v.is_null()) return Value::null();
  if (v.kind() == ValueKind::List) return reversed_list(v.as_list());
  // Lists and Null have already returned, so the text form here is a String. Trimming serves only
  // the bracket test: " ab" reverses to "ba " with its space kept, while " [1, 2] " is read as a
  // list.
  const Value text = value_to_text_or_null(std::move(v));
  const std::string_view trimmed = trim_white_space(text.as_string());
  if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
    return reversed_list(value_to_list(text));
  }
  return Value::string(reversed_characters(text.as_string()));
}

EvalResult end_element_call(const CypherExecutor& ex, std::string_view name, Args args,
                            const ResultRow& row) {
  const bool head = name == "head";
  if (args.size() != 1) {
    return function_error(head ? "head() requires 1 argument" : "last() requires 1 argument");
  }
  TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
  // The value is converted to a list first, so list-shaped text works too; no items gives Null,
  // and the test also keeps front() and back() off an empty vector.
  std::vector<Value> items = value_to_list(v);
  if (items.empty()) return Value::null();
  return std::move(head ? items.front() : items.back());
}

}  // namespace

FamilyOutcome collection_function(const CypherExecutor& executor, std::string_view name, Args args,
                                  const ResultRow& row) {
  if (name == "size" || name == "length") return measure_call(executor, name, args, row);
  if (name == "coalesce") return coalesce_call(executor, args, row);
  if (name == "reverse") return reverse_call(executor, args, row);
  if (name == "head" || name == "last") return end_element_call(executor, name, args, row);
  if (name == "range") return range_function(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher

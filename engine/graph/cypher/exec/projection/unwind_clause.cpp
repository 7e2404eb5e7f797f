/*
 * Turns each input row into output rows along one of three paths: a capped range(), whose items
 * `emit_range_rows` binds; a list, held as such or read out of a text by `parse_unwind_list_text`;
 * or a single value. The paths share `out`, the rows really made, and `produced`, the rows an
 * uncapped run would have made. The two part once a row cap is reached, and the budget is checked
 * against `produced`. Each check comes before the rows it covers are built, and a refusal ends the
 * clause with an error.
 */
#include "engine/graph/cypher/exec/projection/unwind_clause.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/base/number_text.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/functions/range.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher {

namespace {

// Splits at commas outside quotes and at bracket depth 0; an empty last piece does not count.
std::vector<std::string_view> split_list_pieces(std::string_view inner) {
  // For `1, 'a,b', [2,3]` the pieces are `1`, `'a,b'` and `[2,3]`: the comma in the second is
  // quoted and the one in the third is at depth 1. The pieces are views into `inner`, so the text
  // behind it must outlive them.
  std::vector<std::string_view> pieces;
  int depth = 0;
  bool in_quote = false, escaped = false;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (in_quote) {
      // A backslash shields exactly one character, so in `'it\'s, ok'` the middle quote does not
      // end the text and the comma stays inside the piece.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == quote) {
        in_quote = false;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      in_quote = true;
      quote = c;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      pieces.push_back(trim_white_space(inner.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Only the end is special: `1,2,` gives two pieces, while `1,,2` gives three with an empty one
  // in the middle.
  std::string_view last = trim_white_space(inner.substr(start));
  if (!last.empty()) pieces.push_back(last);
  return pieces;
}

// The order of the tests decides the type. Integers come before floats so that `1` becomes an
// Int64, and the bare words come before the quoted texts, so `null` is a null while `'null'` is a
// text of four letters.
Value parse_piece(std::string_view piece) {
  if (piece == "null") return Value::null();
  if (piece == "true") return Value::boolean(true);
  if (piece == "false") return Value::boolean(false);
  if (auto i = read_signed_integer(piece)) return Value::int64(*i);
  if (auto f = read_signed_float(piece)) return Value::float64(*f);
  // The length test keeps a lone quote, which is both its own front and back, from reaching the
  // `size() - 2` below, where it would wrap around.
  if (piece.size() >= 2 && (piece.front() == '"' || piece.front() == '\'') &&
      piece.back() == piece.front()) {
    return Value::string(piece.substr(1, piece.size() - 2));
  }
  return Value::string(piece);
}

// The rows of a range's prefix, with the same budget checks as the whole list's rows.
Status<EngineError> emit_range_rows(const CypherExecutor& executor, const UnwindClause& clause,
                                    ResultRow& row, RangePrefix prefix, std::vector<ResultRow>& out,
                                    std::uint64_t& produced) {
  // `prefix.count` is the range's whole length and `prefix.items` only the part that fits under
  // the cap. A range of 1,000 with room for 10 is charged 1,000 to both budgets and makes 10 rows.
  const WorkBudget& budget = *executor.work_budget;
  if (auto refused = budget_check_work_units(budget, prefix.count, "UNWIND collection")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  if (auto refused = budget_check_rows(budget, produced, prefix.count, "UNWIND")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  produced += prefix.count;
  const std::size_t made = prefix.items.size();
  for (std::size_t j = 0; j < made; ++j) {
    TARNEL_TRY_VOID(check_stop(executor, j));
    // The row is given away only at the last item, since the earlier ones still copy from it. With
    // no items made, the row yields nothing.
    if (j + 1 == made) {
      bindings_insert_value(row.projected, clause.alias, std::move(prefix.items[j]));
      out.push_back(std::move(row));
    } else {
      ResultRow copy = row;
      bindings_insert_value(copy.projected, clause.alias, std::move(prefix.items[j]));
      out.push_back(std::move(copy));
    }
  }
  return {};
}

}  // namespace

std::optional<std::vector<Value>> parse_unwind_list_text(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  // Two characters are the least that can hold both brackets; a single one would otherwise leave
  // `size() - 2` to wrap.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
  std::vector<Value> values;
  // An engaged but empty result means a list without elements, which drops the row; `nullopt`
  // would have the text unwound as one plain value.
  if (trim_white_space(inner).empty()) return values;
  for (std::string_view piece : split_list_pieces(inner)) values.push_back(parse_piece(piece));
  return values;
}

Result<RowSet, EngineError> execute_unwind(const CypherExecutor& executor,
                                           const UnwindClause& clause, RowSet input) {
  TARNEL_TRY_VOID(check_stop(executor, 0));
  const WorkBudget& budget = *executor.work_budget;
  const auto* source = clause.expression.as<Expression::Variable>();
  std::vector<ResultRow> out;
  std::uint64_t produced = 0;
  // The cap is clamped before it is narrowed, so a 64-bit limit cannot be cut down to a small one
  // where `size_t` is shorter. `SIZE_MAX` stands for no cap.
  const std::size_t cap =
      clause.row_cap ? static_cast<std::size_t>(std::min<std::uint64_t>(*clause.row_cap, SIZE_MAX))
                     : SIZE_MAX;
  const Expression::FunctionCall* range_call = nullptr;
  // The shortcut pays only under a cap; without one, range() is evaluated like other expressions
  // and goes through the list path.
  if (clause.row_cap) {
    const auto* call = clause.expression.as<Expression::FunctionCall>();
    if (call != nullptr && call->name == "range" && !call->distinct) range_call = call;
  }
  for (std::size_t i = 0; i < input.rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    ResultRow& row = input.rows[i];
    Value value;
    auto& projected = row.projected;
    auto taken = projected.end();
    // Taking the source out of the row saves more than the one copy: every output row but the last
    // is copied from this row, and each would carry the whole list along. If the name is not among
    // the projected values, the expression is evaluated as usual.
    if (clause.consume_source && source != nullptr) {
      taken = std::find_if(projected.begin(), projected.end(),
                           [&](const auto& entry) { return entry.first == source->name; });
    }
    if (taken != projected.end()) {
      value = std::move(taken->second);
      // The gap is filled with the last entry instead of shifting the rest, so the order of the
      // projected values may change. The test avoids moving an entry onto itself.
      if (taken != projected.end() - 1) *taken = std::move(projected.back());
      projected.pop_back();
    } else if (range_call != nullptr) {
      // Only the rows the cap keeps are made of a range, though its whole length is counted.
      TARNEL_TRY(RangePrefix prefix, range_prefix(executor, range_call->args, row,
                                                  cap > out.size() ? cap - out.size() : 0));
      TARNEL_TRY_VOID(emit_range_rows(executor, clause, row, std::move(prefix), out, produced));
      continue;
    } else {
      TARNEL_TRY(value, evaluate_expression(executor, clause.expression, row));
    }

    std::vector<Value> elements;
    bool is_list = false;
    // Leaving here drops the row before anything is charged for it.
    if (value.is_null()) continue;
    if (value.kind() == ValueKind::List) {
      elements = std::move(value.mutable_list());
      is_list = true;
    } else if (value.kind() == ValueKind::String) {
      if (auto parsed = parse_unwind_list_text(value.as_string())) {
        elements = std::move(*parsed);
        is_list = true;
      }
    }
    if (!is_list) {
      // The charge comes before the cap test, so a value past the cap still counts as one row and
      // can still exhaust the budget.
      if (auto refused = budget_check_rows(budget, produced, 1, "UNWIND")) {
        return std::unexpected(EngineError::execution(std::move(*refused)));
      }
      ++produced;
      if (out.size() >= cap) continue;
      bindings_insert_value(row.projected, clause.alias, std::move(value));
      out.push_back(std::move(row));
      continue;
    }
    const std::uint64_t n = elements.size();
    if (auto refused = budget_check_work_units(budget, n, "UNWIND collection")) {
      return std::unexpected(EngineError::execution(std::move(*refused)));
    }
    if (auto refused = budget_check_rows(budget, produced, n, "UNWIND")) {
      return std::unexpected(EngineError::execution(std::move(*refused)));
    }
    produced += n;
    // Rows past the cap are never read, but the lists are still evaluated and counted, so a run
    // fails or succeeds as it would if every row were made.
    const std::size_t room = cap > out.size() ? cap - out.size() : 0;
    // With a cap of 5, 3 rows already out and a list of 4, the room is 2: two rows are made while
    // `produced` grows by 4. Comparing `j + 1` with `made` rather than `n` lets the last row
    // really made take over the input row even when the cap cuts the list short.
    const std::size_t made = static_cast<std::size_t>(std::min<std::uint64_t>(n, room));
    for (std::size_t j = 0; j < made; ++j) {
      TARNEL_TRY_VOID(check_stop(executor, j));
      if (j + 1 == made) {
        bindings_insert_value(row.projected, clause.alias, std::move(elements[j]));
        out.push_back(std::move(row));
      } else {
        ResultRow copy = row;
        bindings_insert_value(copy.projected, clause.alias, std::move(elements[j]));
        out.push_back(std::move(copy));
      }
    }
  }
  input.rows = std::move(out);
  input.deferred_items.reset();
  return input;
}

}  // namespace tarnel::engine::cypher

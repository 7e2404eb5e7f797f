/*
 * Sorts a lowered grouping key by its shape once, then reads that key for each node along the
 * shortest path its shape and cell allow. `scan_key_reader` fills the fields of a `ScanKeyReader`,
 * and `read_scan_key` tries the matching shortcut, falling through to general evaluation whenever
 * the shortcut cannot decide. Each path leaves a `ScanKeyRef` and a hash that must agree for equal
 * keys, whichever path produced them. `scan_key_equals` then tests that ref against a value, and
 * `scan_key_value` turns it into an owned one.
 */
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"

#include <variant>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"

namespace tarnel::engine::cypher {
namespace {

using scan_eval::ScanExpr;

// The pointer is into the tree itself, not to a copy; `read_scan_key` relies on that address to
// recognise a literal again.
const Value* literal_of(const ScanExpr& expr) {
  const auto* literal = std::get_if<ScanExpr::Literal>(&expr.kind);
  return literal != nullptr ? &literal->value : nullptr;
}

// The literals a CASE picks among, none when a result or the ELSE is anything else.
std::vector<std::pair<const Value*, std::uint64_t>> case_literals(const ScanExpr::Case& c) {
  std::vector<std::pair<const Value*, std::uint64_t>> out;
  const auto add = [&](const ScanExpr& result) {
    const Value* literal = literal_of(result);
    if (literal != nullptr) out.emplace_back(literal, value_hash(*literal));
    return literal != nullptr;
  };
  // One result that is not a literal empties the whole list, because entry w has to stay the
  // result of WHEN w.
  for (const auto& result : c.results) {
    if (!add(*result)) return {};
  }
  // With two WHENs an ELSE lands at index 2; without one the list ends at 2, and index 2 means
  // Null.
  if (c.otherwise && !add(*c.otherwise)) return {};
  return out;
}

// The tests of a CASE whose every WHEN is `column <op> integer`; none otherwise.
std::vector<ScanIntTest> case_int_tests(const ScanExpr::Case& c) {
  std::vector<ScanIntTest> out;
  for (const auto& condition : c.conditions) {
    const auto* compare = std::get_if<scan_eval::ScanPredicate::Compare>(&condition->kind);
    if (compare == nullptr || compare->op == ComparisonOp::RegexMatch ||
        !std::holds_alternative<ScanExpr::Column>(compare->left.kind)) {
      return {};
    }
    const Value* bound = literal_of(compare->right);
    // A bound such as 1.5 or Null drops all the tests, so the CASE goes through general
    // evaluation.
    if (bound == nullptr || bound->kind() != ValueKind::Int64) return {};
    out.push_back(ScanIntTest{&compare->left, compare->op, bound->as_int64()});
  }
  return out;
}

// The literal the CASE picks, decided on integer cells; none when a cell it tests is neither an
// integer nor Null (a Null cell fails its test, as the comparison is then unknown).
Result<std::optional<std::size_t>, EngineError> pick_by_int_tests(
    const ScanKeyReader& reader, const CypherExecutor& executor,
    const scan_eval::ScanContext& context, const NodeView& view, const ResultRow& row,
    Value& scratch) {
  // The first test that holds wins, as in the CASE: for `n < 10` then `n < 20`, a cell of 15 picks
  // 1. A cell may sit in `scratch`, which the next test reuses, so it is decided on at once.
  for (std::size_t w = 0; w < reader.int_tests.size(); ++w) {
    const ScanIntTest& test = reader.int_tests[w];
    TARNEL_TRY(const Value* cell,
               scan_eval::scan_eval_expr_ref(*test.column, executor, context, view, row, scratch));
    if (cell->is_null()) continue;
    // An empty optional is a success without a decision, distinct from an error; the caller then
    // evaluates the entire CASE again.
    if (cell->kind() != ValueKind::Int64) return std::optional<std::size_t>();
    if (scan_int_test_holds(test.op, cell->as_int64(), test.bound)) return std::optional(w);
  }
  return std::optional(reader.int_tests.size());  // the ELSE, or Null without one
}

}  // namespace

bool scan_int_test_holds(ComparisonOp op, std::int64_t cell, std::int64_t bound) {
  switch (op) {
    case ComparisonOp::Equals:
      return cell == bound;
    case ComparisonOp::NotEquals:
      return cell != bound;
    case ComparisonOp::LessThan:
      return cell < bound;
    case ComparisonOp::LessThanEq:
      return cell <= bound;
    case ComparisonOp::GreaterThan:
      return cell > bound;
    case ComparisonOp::GreaterThanEq:
      return cell >= bound;
    case ComparisonOp::RegexMatch:
      // Has no integer meaning and answers false; `case_int_tests` keeps it out of the tests.
      break;
  }
  return false;
}

ScanKeyReader scan_key_reader(const ScanExpr& key) {
  ScanKeyReader reader;
  reader.key = &key;
  if (const auto* column = std::get_if<ScanExpr::Column>(&key.kind)) {
    reader.text_slot = column->slot;
  } else if (const auto* split = std::get_if<ScanExpr::SplitPiece>(&key.kind)) {
    reader.split = split;
  } else if (const auto* c = std::get_if<ScanExpr::Case>(&key.kind)) {
    reader.literals = case_literals(*c);
    // Without literals neither tests nor conditions are recorded, which leaves the CASE to general
    // evaluation.
    if (!reader.literals.empty()) {
      reader.int_tests = case_int_tests(*c);
      for (const auto& condition : c->conditions) reader.conditions.push_back(condition.get());
    }
  }
  return reader;
}

Result<std::uint64_t, EngineError> read_scan_key(const ScanKeyReader& reader,
                                                 const CypherExecutor& executor,
                                                 const scan_eval::ScanContext& context,
                                                 const NodeView& view, const ResultRow& row,
                                                 Value& scratch, std::string& text_scratch,
                                                 ScanKeyRef& out) {
  // A column that yields no text here is not an error: control falls to the general evaluation at
  // the end.
  if (reader.text_slot) {
    if (auto text = scan_eval::scan_slot_text(context, view, *reader.text_slot, text_scratch)) {
      out = ScanKeyRef{nullptr, *text, true};
      return text_value_hash(*text);
    }
  }
  if (reader.split != nullptr) {
    if (auto text = scan_eval::scan_slot_text(context, view, reader.split->slot, text_scratch)) {
      if (auto piece =
              scan_eval::scan_split_piece(*text, reader.split->delimiter, reader.split->index)) {
        out = ScanKeyRef{nullptr, *piece, true};
        return text_value_hash(*piece);
      }
      // Static because `out` keeps its address after the call returns.
      static const Value null_piece;
      out = ScanKeyRef{&null_piece, {}, false};
      return value_hash(null_piece);
    }
  }
  if (!reader.int_tests.empty()) {
    TARNEL_TRY(const std::optional<std::size_t> picked,
               pick_by_int_tests(reader, executor, context, view, row, scratch));
    if (picked) {
      static const Value null_value;
      // An index equal to the literal count means no WHEN held and there is no ELSE, so the key is
      // Null.
      if (*picked < reader.literals.size()) {
        out = ScanKeyRef{reader.literals[*picked].first, {}, false};
        return reader.literals[*picked].second;
      }
      out = ScanKeyRef{&null_value, {}, false};
      return value_hash(null_value);
    }
  }
  TARNEL_TRY(const Value* value,
             scan_eval::scan_eval_expr_ref(*reader.key, executor, context, view, row, scratch));
  out = ScanKeyRef{value, {}, false};
  for (const auto& [literal, hash] : reader.literals) {
    // Compares addresses, not contents: a match reuses the stored hash, and a miss merely computes
    // it again.
    if (literal == value) return hash;
  }
  if (value->kind() == ValueKind::String) return text_value_hash(value->as_string());
  return value_hash(*value);
}

bool scan_key_equals(const ScanKeyRef& key, const Value& value) {
  // The flags are tested before `value` is dereferenced, since a text ref carries a null `value`.
  if (key.is_text) return value.kind() == ValueKind::String && value.as_string() == key.text;
  if (key.is_integer) return value.kind() == ValueKind::Int64 && value.as_int64() == key.integer;
  return value_eq(*key.value, value);
}

Value scan_key_value(const ScanKeyRef& key) {
  if (key.is_text) return Value::string(key.text);
  return key.is_integer ? Value::int64(key.integer) : *key.value;
}

}  // namespace tarnel::engine::cypher

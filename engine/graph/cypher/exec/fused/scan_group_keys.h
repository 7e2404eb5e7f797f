#pragma once
// The grouping keys of a fused node-scan aggregate as read per node: a key that is a column is
// read as text in place when it holds a String (no value is made for it), and so is a piece of
// its split text; a searched CASE whose
// results are all literals gives the literal it picks, whose hash is computed once per run; any
// other key is read as a value (scan_eval.h), borrowed where it can be. Such a CASE whose WHENs
// compare columns with integer literals decides them on integer cells directly.
//
// A key's hash is the `value_hash` of the value it stands for, so a text and the String of that
// text meet in one group. Keys of one node combine their hashes in order; the combination is only
// used within one chunk's table.
//
// Lifetimes: a reader borrows the lowered key it was made from; a `ScanKeyRef` borrows the graph,
// the tree or the caller's scratch until the next read. Thread safety: readers are immutable and
// shared by every worker; refs and scratch belong to one worker.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

namespace tarnel::engine::cypher {

// One condition of a CASE key that compares a column with an integer literal.
struct ScanIntTest {
  const scan_eval::ScanExpr* column = nullptr;  // the condition's column operand
  ComparisonOp op = ComparisonOp::Equals;
  std::int64_t bound = 0;
};

struct ScanKeyReader {
  const scan_eval::ScanExpr* key = nullptr;
  std::optional<std::uint32_t> text_slot;  // a column, read as text where it holds one
  // `split(column, delimiter)[index]`: its piece cut from the column's text in place.
  const scan_eval::ScanExpr::SplitPiece* split = nullptr;
  // A CASE's literal results and their hashes, one per WHEN, then the ELSE's when written.
  std::vector<std::pair<const Value*, std::uint64_t>> literals;
  // When every WHEN of such a CASE compares a column with an integer: its tests, decided on
  // integer cells without the general comparison (any other cell takes the general one).
  std::vector<ScanIntTest> int_tests;
  // Such a CASE's conditions, one per WHEN, in order (borrowed from the lowered key).
  std::vector<const scan_eval::ScanPredicate*> conditions;
};

[[nodiscard]] ScanKeyReader scan_key_reader(const scan_eval::ScanExpr& key);

// Whether `cell <op> bound` holds for two integers.
[[nodiscard]] bool scan_int_test_holds(ComparisonOp op, std::int64_t cell, std::int64_t bound);

// One key of the current node: a text, an Int64 held as its integer, or a value.
struct ScanKeyRef {
  const Value* value = nullptr;
  std::string_view text;
  bool is_text = false;
  bool is_integer = false;
  std::int64_t integer = 0;
};

// Reads the key into `out` and answers its hash; fails as the key's evaluation does.
[[nodiscard]] Result<std::uint64_t, EngineError> read_scan_key(
    const ScanKeyReader& reader, const CypherExecutor& executor,
    const scan_eval::ScanContext& context, const NodeView& view, const ResultRow& row,
    Value& scratch, std::string& text_scratch, ScanKeyRef& out);

[[nodiscard]] inline std::uint64_t combine_key_hashes(std::uint64_t so_far, std::uint64_t next,
                                                      bool first) {
  if (first) return next;
  return (so_far ^ (next + 0x9E3779B97F4A7C15ULL + (so_far << 6) + (so_far >> 2)));
}

// Whether the key stands for `value` (`value_eq`).
[[nodiscard]] bool scan_key_equals(const ScanKeyRef& key, const Value& value);

// The value the key stands for, owned.
[[nodiscard]] Value scan_key_value(const ScanKeyRef& key);

}  // namespace tarnel::engine::cypher

#pragma once
// The grouping keys and aggregate arguments of a fused node-scan aggregate read straight from the
// columns of a node type's store, for the nodes whose cells can all be read in place: a disk
// graph's nodes, or a slot graph's columnar nodes (not a fork's), of a type whose store is only a
// mapped base or keeps every cell in its own in-memory columns (scan_row_program.h). Each column
// is looked up once per node type met; a cell is then a text, a fixed-width value or absent,
// read by row number without a schema lookup, and without a value made for a text.
//
// Served: a key that is a column, `split(column, delimiter)[index]` of a string column, a CASE
// of literals whose every WHEN compares an Int64 column with an integer (scan_group_keys.h), a
// CASE of literals whose every WHEN compiles to a row program on the type's store (text tests of
// string columns, integer comparisons, IS [NOT] NULL and their AND, OR, XOR and NOT; each WHEN's
// program compiled once per node type met), or
// `column <op> integer` / `integer <op> column` for +, -, *, / and % over an Int64 column;
// an argument that is a column, or none (the count-all marker). The reads answer what the
// general reads answer (`read_scan_key`, `scan_slot_text`, `scan_eval_expr_ref`) with the same
// hashes, so nodes read either way meet in one group.
//
// A node is left to the general reads (`seek` or `read` answers false) where its type's store
// cannot be read in place (an in-memory column read must be a String without overrides, an Int64
// or a Float64, on contiguous buffers), a slot is the built-in id or title, a split reads a
// fixed-width column or an absent cell, a CASE tests a column that is not Int64 (or, for a CASE
// of row programs, some WHEN does not compile there or leaves the row undecided), the node's row is
// past the store's rows, or a "name" or type-name alias slot has no stored value (the general read
// then takes the title or the type name). An integer operation whose result the general read
// would not give as a plain Int64 (an overflow, a zero divisor) or whose column is not Int64 in
// that type is left to it too, so its errors stay the general ones. `make` gives none for any other
// key or argument form.
//
// Lifetimes: borrows the graph, the key readers and the argument trees; the keys and texts read
// borrow the store until the next `read`. Thread safety: one per worker.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine {
struct DirGraph;
struct DiskGraph;
}  // namespace tarnel::engine

namespace tarnel::engine::cypher {

// One node's keys as `read` leaves them: per key its ref (into the store, at a literal of the
// key's CASE, at the key's scratch value, or an integer operation's result held in the ref) and
// the keys' hashes combined.
struct GroupKeysOut {
  std::span<ScanKeyRef> keys;
  std::span<Value> key_scratch;
  std::uint64_t hash = 0;
};

class GroupColumnReader {
 public:
  // `arguments` holds one tree per aggregate argument, null for the count-all marker.
  [[nodiscard]] static std::optional<GroupColumnReader> make(
      std::span<const ScanKeyReader> keys, std::span<const scan_eval::ScanExpr* const> arguments,
      const std::vector<std::string>& slot_names, const DirGraph& graph);

  // Finds the node's type and row; false when the node is not read here.
  [[nodiscard]] bool seek(std::uint32_t node);
  // Reads the sought node's keys into `out` and its arguments into the reader; false when the
  // node is left to the general reads (`out` is then partly written).
  [[nodiscard]] bool read(GroupKeysOut& out);
  // Feeds the arguments read last into the group's record (`kinds` holds one kind per argument),
  // as `accumulate_partial` and `accumulate_partial_text` feed their values and texts.
  void accumulate(std::span<PartialSlot> partials, std::span<const PartialKind> kinds) const;

 private:
  enum class KeyForm : std::uint8_t { Column, Split, IntCase, ProgramCase, IntArith };
  struct KeyPlan {
    KeyForm form = KeyForm::Column;
    const ScanKeyReader* reader = nullptr;
    std::vector<std::uint32_t> slots;  // the column, the split's column, or each test's column
    // IntArith: `column <op> operand`, or `operand <op> column` when not `column_left`.
    scan_eval::ScanInfixOp op = scan_eval::ScanInfixOp::Add;
    std::int64_t operand = 0;
    bool column_left = true;
    // `column % operand` with 0 < |operand| < 2^32: the remainder of a column value in
    // [0, 2^32) by multiplication (`modulo_magic` = 2^64 / |operand| rounded up), no division.
    std::uint32_t modulo_divisor = 0;
    std::uint64_t modulo_magic = 0;
    // IntArith, for the type prepared: the column's cell and the rows its values and nulls cover.
    const scan_eval::RowProgram::Cell* int_cell = nullptr;
    std::uint32_t int_rows = 0;
    // ProgramCase, for the type prepared: one program per WHEN, in order.
    std::vector<scan_eval::RowProgram> programs;
  };
  struct ArgumentPlan {
    std::optional<std::uint32_t> slot;  // none: the count-all marker
  };
  // An argument's cell as read last.
  struct ArgumentCell {
    enum class Kind : std::uint8_t { Marker, Null, Text, Int, Float, Other } kind = Kind::Marker;
    std::string_view text;
    std::int64_t int_value = 0;
    double float_value = 0;
    Value other;  // a fixed-width cell of another type
  };

  GroupColumnReader(const DirGraph& graph, const std::vector<std::string>& slot_names);
  bool prepare_type(std::uint64_t type);
  // The cell of a slot, for the type being prepared; none when it is not read in place.
  std::optional<std::uint32_t> cell_for(const ColumnStore& store, std::uint32_t slot);

  const DirGraph* graph_ = nullptr;
  const DiskGraph* disk_ = nullptr;
  const StableGraph* slot_graph_ = nullptr;  // a slot graph's records (not a fork's)
  std::vector<KeyPlan> keys_;
  std::vector<ArgumentPlan> arguments_;
  std::vector<ArgumentCell> argument_cells_;
  scan_eval::ScanContext slots_;  // its slot table prepared for `type_`
  std::optional<std::uint64_t> type_;
  bool type_readable_ = false;
  std::uint32_t rows_ = 0;
  std::vector<scan_eval::RowProgram::Cell> cells_;       // of the prepared type
  std::vector<std::optional<std::uint32_t>> slot_cell_;  // per slot, its cell there
  std::uint32_t row_ = 0;
};

}  // namespace tarnel::engine::cypher

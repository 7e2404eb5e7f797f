#pragma once
// A lowered scan WHERE compiled for the rows of one column store that is only a mapped base (no
// columns, null cells, cleared rows or overflow rows of its own), or whose cells all sit in its
// own in-memory columns (no mapped base, overflow, null cells, cleared or pending rows; each
// column read a String without overrides, an Int64 or a Float64, on contiguous buffers): AND, OR,
// XOR and NOT over text tests and short IN lists of texts on string columns (their texts compared
// as bytes in place), comparisons of Int64 columns with integer literals, and IS [NOT] NULL of
// columns, evaluated per row without a value made.
//
// `run_row_program` answers what `scan_eval_predicate` answers for a node on that row, or
// none when the row needs the general evaluator: a cell of "name" or a type-name alias without a
// stored value, which the general read then takes from the title or the type name.
//
// Compiling fails (none) for any other form, a slot of the built-in id or title, a text test on a
// fixed-width column, an integer comparison on a column that is not Int64, or another store.
// The program borrows the store's mapping (or columns) and the predicate's texts. Thread safety:
// immutable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/storage/column_store/mapped_column_store.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher::scan_eval {

struct RowProgram {
  enum class Op : std::uint8_t { And, Or, Xor, Not, Text, TextIn, IntCompare, IsNull, IsNotNull };
  struct Step {
    Op op = Op::And;
    std::uint32_t left = 0;  // children of And, Or, Xor, Not (steps before this one)
    std::uint32_t right = 0;
    std::uint32_t cell = 0;  // the cell a leaf reads
    TextOp text_op = TextOp::Equals;
    ComparisonOp compare = ComparisonOp::Equals;
    std::string_view text;                            // borrowed from the predicate
    const std::vector<std::string>* texts = nullptr;  // of TextIn, borrowed
    std::int64_t number = 0;  // the literal of an integer comparison, on the right
  };
  // The cells of the program: a string or a fixed-width column, or none (never stored).
  struct Cell {
    std::optional<MappedTextColumn> text;
    std::optional<MappedFixedColumn> fixed;
    bool absent_undecided = false;  // an alias slot: a missing value is read elsewhere
  };
  std::vector<Step> steps;  // the root last
  std::vector<Cell> cells;
  std::uint32_t rows = 0;
};

// Whether the store is only a mapped base: no columns, null cells, cleared rows or overflow rows
// of its own, and the base's row count.
[[nodiscard]] bool store_is_only_mapped_base(const ColumnStore& store);

// Whether every cell of the store is read in place: the store is only a mapped base, or its
// cells all sit in its own in-memory columns.
[[nodiscard]] bool store_cells_read_in_place(const ColumnStore& store);

// For such a store, the column the key's cells are read from in place: a string column, or a
// fixed-width one (an in-memory column only when Int64 or Float64); a cell with neither when the
// store has no column for the key (every row absent). None when the column cannot be read in
// place. `absent_undecided` is left false.
[[nodiscard]] std::optional<RowProgram::Cell> store_cell_in_place(const ColumnStore& store,
                                                                  InternedKey key);

// `slots` is the slot table prepared for the store's type.
[[nodiscard]] std::optional<RowProgram> compile_row_program(const ScanPredicate& predicate,
                                                            const std::vector<SlotEntry>& slots,
                                                            const ColumnStore& store);

[[nodiscard]] std::optional<Truth> run_row_program(const RowProgram& program, std::uint32_t row);

// Where a node's stored properties are: its type and its row in the type's column store.
struct NodeRowPlace {
  std::uint64_t type = 0;
  std::uint32_t row = 0;
};

// A live node's place in a disk graph; none past the node bound or for a removed node.
inline std::optional<NodeRowPlace> disk_node_place(const DiskGraph& disk, std::uint32_t node) {
  if (node >= disk.node_bound()) return std::nullopt;
  const NodeSlot slot = disk_node_slot(disk, node);
  if (!slot.is_live()) return std::nullopt;
  return NodeRowPlace{slot.node_type, slot.row};
}

// A slot graph record's place; none for a missing record or one not held in a column store.
inline std::optional<NodeRowPlace> record_node_place(const NodeRecord* record) {
  if (record == nullptr) return std::nullopt;
  const std::optional<std::uint32_t> row = record->row();
  if (!row) return std::nullopt;
  return NodeRowPlace{record->node_type.value(), *row};
}

// The rows of a scan over a disk graph's nodes, or a slot graph's columnar nodes (not a fork's):
// `seek` finds a node's type and row from its slot (a slot graph record's own id or title is
// never read here), `test` answers the WHERE on the row (its program compiled once per node type
// met) and `text` reads one slot's stored text in place. Both answer none on other backends, for
// a node that is not live or not columnar, where no program compiles, where the program leaves
// the row undecided, and where the slot holds no text of a string column read in place; the
// caller then reads the node as before.
// One per worker.
class DiskRowFilter {
 public:
  DiskRowFilter(const ScanPredicate* where, const std::vector<std::string>& slot_names,
                const DirGraph& graph, std::optional<std::uint32_t> text_slot = std::nullopt);
  // False (and nothing answered) unless the node is a live node of a disk graph or a live
  // columnar node of a slot graph.
  bool seek(std::uint32_t node);
  [[nodiscard]] std::optional<Truth> test() const;
  [[nodiscard]] std::optional<std::string_view> text() const;

 private:
  const ScanPredicate* where_ = nullptr;
  const DirGraph& graph_;
  const DiskGraph* disk_ = nullptr;
  bool slot_records_ = false;  // the backend is a slot graph, not a fork
  std::optional<std::uint32_t> text_slot_;
  ScanContext slots_;  // its slot table prepared for `type_`
  std::optional<std::uint64_t> type_;
  std::optional<RowProgram> program_;
  std::optional<MappedTextColumn> text_column_;
  std::uint32_t text_rows_ = 0;
  std::optional<std::uint32_t> row_;  // of the node sought
};

}  // namespace tarnel::engine::cypher::scan_eval

/*
 * Turns a predicate tree into a flat list of steps bound to the columns of one store, then answers
 * it row by row without going through the general evaluator. Compilation walks the tree depth
 * first, so children come before their parent and the run starts from the last step. None has two
 * meanings: from compilation the whole predicate is unsupported for this store, from a run that
 * single row is undecided. The filter class at the end joins the two halves: it finds a node's
 * type and row, compiles again when the type changes, and tests the row just sought.
 */
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"

#include <cstring>
#include <utility>
#include <variant>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/memory_column_views.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher::scan_eval {
namespace {

using Op = RowProgram::Op;

Truth truth(bool b) { return b ? Truth::True : Truth::False; }

// Leaves keep both child indexes at 0, which is harmless because the run follows them for
// connectives alone.
RowProgram::Step step_of(Op op, std::uint32_t left = 0, std::uint32_t right = 0) {
  RowProgram::Step step;
  step.op = op;
  step.left = left;
  step.right = right;
  return step;
}

bool only_mapped_base_store(const ColumnStore& store) {
  if (!store.mapped_base || !store.columns.empty() || store.null_cells || !store.cleared.empty() ||
      store.overflow_offsets || store.mapped_base->has_overflow) {
    return false;
  }
  // A program takes its row bound from the store but reads cells from the base, so the two counts
  // must agree for a row within the bound to exist in the base's columns.
  return store.row_count == store.mapped_base->row_count;
}

// The string, Int64 or Float64 column a key's cells are read from, in place: the mapped base's
// column of a store that is only a mapped base, or the store's own column of a store whose cells
// are all in its own columns. The cell is left without a column (every row absent) where the store
// has none for the key; none when the column cannot be read in place.
std::optional<RowProgram::Cell> row_cell_of(const ColumnStore& store, InternedKey key) {
  // Expects a store that already passed `row_readable_store`; the check is not repeated here, and
  // a mapped base hides any columns the store has of its own.
  RowProgram::Cell cell;
  if (store.mapped_base) {
    const MappedColumnStore& base = *store.mapped_base;
    if (const auto it = base.column_map.find(key.value()); it != base.column_map.end()) {
      if (it->second.kind == ColRef::Kind::Str) {
        cell.text = mapped_store_text_column(base, it->second);
        if (!cell.text) return std::nullopt;
      } else {
        cell.fixed = mapped_store_fixed_column(base, it->second);
        if (!cell.fixed) return std::nullopt;
      }
    }
    return cell;
  }
  const auto slot = store.schema ? store.schema->slot_of(key) : std::nullopt;
  // No schema, no slot for the key, or a slot past the column list all mean the value was never
  // stored, so the empty cell is a valid answer and not a failure.
  if (!slot || *slot >= store.columns.size()) return cell;
  const TypedColumn* column = store.columns[*slot].get();
  // A null column pointer refuses the read instead of counting as absent, unlike a slot that does
  // not exist.
  if (column == nullptr) return std::nullopt;
  if (column->kind() == ColumnKind::String) {
    cell.text = memory_text_column(*column);
    if (!cell.text) return std::nullopt;
  } else {
    // Every kind other than String and Float64 is offered to the Int64 reader, and its none
    // refuses the column.
    cell.fixed = column->kind() == ColumnKind::Float64 ? memory_float64_column(*column)
                                                       : memory_int64_column(*column);
    if (!cell.fixed) return std::nullopt;
  }
  return cell;
}

// Whether a row program can read the store's cells in place.
bool row_readable_store(const ColumnStore& store) {
  return only_mapped_base_store(store) || store_reads_only_own_columns(store);
}

// Good for one predicate: the root ends up last because its `compile` call pushes last. `a = 'x'
// AND b > 3` gives step 0 Text, step 1 IntCompare and step 2 And with children 0 and 1.
class Compiler {
 public:
  Compiler(const std::vector<SlotEntry>& slots, const ColumnStore& store)
      : slots_(slots), store_(store) {}

  // Left half filled when `compile` returns none, so it may be used only after a success.
  RowProgram program;

  std::optional<std::uint32_t> compile(const ScanPredicate& p) {
    using SP = ScanPredicate;
    if (const auto* x = std::get_if<SP::And>(&p.kind)) return binary(Op::And, *x->left, *x->right);
    if (const auto* x = std::get_if<SP::Or>(&p.kind)) return binary(Op::Or, *x->left, *x->right);
    if (const auto* x = std::get_if<SP::Xor>(&p.kind)) return binary(Op::Xor, *x->left, *x->right);
    if (const auto* x = std::get_if<SP::Not>(&p.kind)) {
      const auto operand = compile(*x->operand);
      if (!operand) return std::nullopt;
      return push(step_of(Op::Not, *operand));
    }
    if (const auto* x = std::get_if<SP::ColumnText>(&p.kind)) {
      const auto cell = cell_of(x->slot);
      // A cell with no column at all passes this test; the step then yields Unknown for every row,
      // or undecided for an alias slot.
      if (!cell || program.cells[*cell].fixed) return std::nullopt;
      RowProgram::Step step = step_of(Op::Text);
      step.cell = *cell;
      step.text_op = x->op;
      step.text = x->text;
      return push(step);
    }
    if (const auto* x = std::get_if<SP::ColumnTextIn>(&p.kind)) {
      const auto cell = cell_of(x->slot);
      // An empty list is refused because the run looks at presence first: a missing cell would
      // answer Unknown without the list being consulted.
      if (!cell || program.cells[*cell].fixed || x->texts.empty()) return std::nullopt;
      RowProgram::Step step = step_of(Op::TextIn);
      step.cell = *cell;
      // Points at the vector inside the predicate, so the predicate must outlive the program and
      // stay where it is.
      step.texts = &x->texts;
      return push(step);
    }
    if (const auto* x = std::get_if<SP::Compare>(&p.kind)) return integer_compare(*x);
    if (const auto* x = std::get_if<SP::IsNull>(&p.kind)) return null_test(Op::IsNull, x->operand);
    if (const auto* x = std::get_if<SP::IsNotNull>(&p.kind)) {
      return null_test(Op::IsNotNull, x->operand);
    }
    return std::nullopt;
  }

 private:
  const std::vector<SlotEntry>& slots_;
  const ColumnStore& store_;
  // Maps a slot to its cell index, so `n.x > 1 AND n.x < 9` reads both bounds through one cell.
  std::vector<std::optional<std::uint32_t>> cell_of_slot_;

  std::uint32_t push(RowProgram::Step step) {
    program.steps.push_back(step);
    return static_cast<std::uint32_t>(program.steps.size() - 1);
  }

  std::optional<std::uint32_t> binary(Op op, const ScanPredicate& l, const ScanPredicate& r) {
    const auto left = compile(l);
    // One side that does not compile fails the whole predicate; no partial program is ever run.
    if (!left) return std::nullopt;
    const auto right = compile(r);
    if (!right) return std::nullopt;
    return push(step_of(op, *left, *right));
  }

  // The cell of a stored-property slot (the name and type-name aliases included); none for the
  // built-in fields and a column whose regions cannot be read.
  std::optional<std::uint32_t> cell_of(std::uint32_t slot) {
    if (slot >= slots_.size()) return std::nullopt;
    if (cell_of_slot_.size() < slots_.size()) cell_of_slot_.resize(slots_.size());
    if (cell_of_slot_[slot]) return cell_of_slot_[slot];
    const SlotEntry& entry = slots_[slot];
    if (entry.kind == SlotKind::Id || entry.kind == SlotKind::Title) return std::nullopt;
    std::optional<RowProgram::Cell> cell = row_cell_of(store_, entry.key);
    if (!cell) return std::nullopt;
    // For a plain property a missing value is simply null. For the remaining kinds it may be found
    // outside the column, so the run must not decide such a row.
    cell->absent_undecided = entry.kind != SlotKind::Property;
    program.cells.push_back(*cell);
    cell_of_slot_[slot] = static_cast<std::uint32_t>(program.cells.size() - 1);
    return cell_of_slot_[slot];
  }

  std::optional<std::uint32_t> integer_compare(const ScanPredicate::Compare& c) {
    if (c.op == ComparisonOp::RegexMatch) return std::nullopt;
    const auto* column = std::get_if<ScanExpr::Column>(&c.left.kind);
    const auto* literal = std::get_if<ScanExpr::Literal>(&c.right.kind);
    ComparisonOp op = c.op;
    // The column must end up on the left, since a step stores just the literal. `3 < n.x` is
    // retried with the sides swapped and becomes `n.x > 3`.
    if (column == nullptr || literal == nullptr) {
      column = std::get_if<ScanExpr::Column>(&c.right.kind);
      literal = std::get_if<ScanExpr::Literal>(&c.left.kind);
      if (column == nullptr || literal == nullptr) return std::nullopt;
      op = mirrored_op(op);
    }
    // A float or null literal is refused here, as the step holds a plain 64-bit integer.
    if (literal->value.kind() != ValueKind::Int64) return std::nullopt;
    const auto cell = cell_of(column->slot);
    if (!cell) return std::nullopt;
    const RowProgram::Cell& read = program.cells[*cell];
    // Type code 0 is required because the run reads the cell with `int64`. A cell without a column
    // passes and compares as Unknown.
    if (read.text || (read.fixed && read.fixed->type_code != 0)) return std::nullopt;
    RowProgram::Step step = step_of(Op::IntCompare);
    step.cell = *cell;
    step.compare = op;
    step.number = literal->value.as_int64();
    return push(step);
  }

  std::optional<std::uint32_t> null_test(Op op, const ScanExpr& operand) {
    // Needs presence alone, so a text, Int64 or Float64 column will do, but the operand must be a
    // bare column.
    const auto* column = std::get_if<ScanExpr::Column>(&operand.kind);
    if (column == nullptr) return std::nullopt;
    const auto cell = cell_of(column->slot);
    if (!cell) return std::nullopt;
    RowProgram::Step step = step_of(op);
    step.cell = *cell;
    return push(step);
  }

  // Swaps the operands and does not negate: `5 <= x` becomes `x >= 5`, not `x > 5`. Equality and
  // inequality are symmetric and stay as they are.
  static ComparisonOp mirrored_op(ComparisonOp op) {
    switch (op) {
      case ComparisonOp::LessThan:
        return ComparisonOp::GreaterThan;
      case ComparisonOp::LessThanEq:
        return ComparisonOp::GreaterThanEq;
      case ComparisonOp::GreaterThan:
        return ComparisonOp::LessThan;
      case ComparisonOp::GreaterThanEq:
        return ComparisonOp::LessThanEq;
      default:
        return op;
    }
  }
};

// `string_equals_lenient`, answered in line where neither text is bracketed.
bool texts_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // One leading '[' on either side is enough to take the slow path. The shortcut relies on
  // `string_equals_lenient` rejecting different texts when neither starts with '['.
  if ((a.empty() || a.front() != '[') && (b.empty() || b.front() != '[')) return false;
  return string_equals_lenient(a, b);
}

bool text_holds(TextOp op, std::string_view column, std::string_view text) {
  switch (op) {
    case TextOp::Equals:
      return texts_equal(column, text);
    case TextOp::NotEquals:
      return !texts_equal(column, text);
    case TextOp::LessThan:
      // Ordering is by bytes, not by locale or numeric value: "Z" sorts before "a" and "10" before
      // "9".
      return column < text;
    case TextOp::LessThanEq:
      return column <= text;
    case TextOp::GreaterThan:
      return column > text;
    case TextOp::GreaterThanEq:
      return column >= text;
    case TextOp::StartsWith:
      // Must come first: `front` on an empty view is undefined. Past this line, the size test also
      // proves the column text is not empty.
      if (text.empty()) return true;
      if (column.size() < text.size() || column.front() != text.front()) return false;
      return std::memcmp(column.data(), text.data(), text.size()) == 0;
    case TextOp::EndsWith:
      return column.ends_with(text);
    case TextOp::Contains:
      return column.find(text) != std::string_view::npos;
  }
  return false;
}

bool compare_holds(ComparisonOp op, std::int64_t left, std::int64_t right) {
  switch (op) {
    case ComparisonOp::Equals:
      return left == right;
    case ComparisonOp::NotEquals:
      return left != right;
    case ComparisonOp::LessThan:
      return left < right;
    case ComparisonOp::LessThanEq:
      return left <= right;
    case ComparisonOp::GreaterThan:
      return left > right;
    case ComparisonOp::GreaterThanEq:
      return left >= right;
    // `integer_compare` refuses this operator, so no compiled step carries it.
    case ComparisonOp::RegexMatch:
      break;
  }
  return false;
}

// A step's truth; none when a missing alias cell leaves the row to the general evaluator.
std::optional<Truth> run_step(const RowProgram& program, std::uint32_t at, std::uint32_t row) {
  // Recursion ends because child indexes are lower than their parent's.
  const RowProgram::Step& step = program.steps[at];
  switch (step.op) {
    case Op::And: {
      const auto left = run_step(program, step.left, row);
      if (!left) return std::nullopt;
      // A False left side settles the row even if the right side would be undecided. The reverse
      // does not hold: an undecided left side returns none before the right is looked at.
      if (*left == Truth::False) return Truth::False;
      const auto right = run_step(program, step.right, row);
      if (!right) return std::nullopt;
      // Left is True or Unknown here. Unknown AND False gives False, True AND Unknown gives
      // Unknown, and Unknown AND True falls back to the left's Unknown.
      return *right != Truth::True ? *right : *left;
    }
    case Op::Or: {
      const auto left = run_step(program, step.left, row);
      if (!left) return std::nullopt;
      if (*left == Truth::True) return Truth::True;
      const auto right = run_step(program, step.right, row);
      if (!right) return std::nullopt;
      // Left is False or Unknown here, so Unknown OR True gives True and Unknown OR False stays
      // Unknown.
      return *right != Truth::False ? *right : *left;
    }
    case Op::Xor: {
      const auto left = run_step(program, step.left, row);
      if (!left) return std::nullopt;
      const auto right = run_step(program, step.right, row);
      if (!right) return std::nullopt;
      // Tested after both sides have run, so an undecided right side wins over an Unknown left
      // one.
      if (*left == Truth::Unknown || *right == Truth::Unknown) return Truth::Unknown;
      return truth(*left != *right);
    }
    case Op::Not: {
      const auto operand = run_step(program, step.left, row);
      if (!operand) return std::nullopt;
      if (*operand == Truth::Unknown) return Truth::Unknown;
      return truth(*operand == Truth::False);
    }
    case Op::Text:
    case Op::TextIn:
    case Op::IntCompare:
    case Op::IsNull:
    case Op::IsNotNull:
      break;
  }
  const RowProgram::Cell& cell = program.cells[step.cell];
  bool present = false;
  std::optional<std::string_view> text;
  std::optional<std::int64_t> number;
  if (cell.text) {
    text = cell.text->text(row);
    present = text.has_value();
  } else if (cell.fixed) {
    present = cell.fixed->present(row);
    // The number is fetched for integer comparisons alone, because a null test may sit on a
    // Float64 column.
    if (present && step.op == Op::IntCompare) number = cell.fixed->int64(row);
  }
  if (!present) {
    // Has to precede the null tests: IS NULL on an alias with no stored value would otherwise
    // answer True although the general read may find one.
    if (cell.absent_undecided) return std::nullopt;
    if (step.op == Op::IsNull) return Truth::True;
    if (step.op == Op::IsNotNull) return Truth::False;
    return Truth::Unknown;
  }
  switch (step.op) {
    case Op::IsNull:
      return Truth::False;
    case Op::IsNotNull:
      return Truth::True;
    case Op::Text:
      // The dereference holds because compilation refuses fixed-width cells for text steps and
      // `present` is true here.
      return truth(text_holds(step.text_op, *text, step.text));
    case Op::TextIn:
      for (const std::string& member : *step.texts) {
        if (texts_equal(*text, member)) return Truth::True;
      }
      // The list holds texts and no nulls, so a present value that matches nothing is False, not
      // Unknown.
      return Truth::False;
    case Op::IntCompare:
      return truth(compare_holds(step.compare, *number, step.number));
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool store_is_only_mapped_base(const ColumnStore& store) { return only_mapped_base_store(store); }

bool store_cells_read_in_place(const ColumnStore& store) { return row_readable_store(store); }

std::optional<RowProgram::Cell> store_cell_in_place(const ColumnStore& store, InternedKey key) {
  return row_cell_of(store, key);
}

std::optional<RowProgram> compile_row_program(const ScanPredicate& predicate,
                                              const std::vector<SlotEntry>& slots,
                                              const ColumnStore& store) {
  if (!row_readable_store(store)) return std::nullopt;
  Compiler compiler(slots, store);
  if (!compiler.compile(predicate)) return std::nullopt;
  compiler.program.rows = store.row_count;
  // A member is not moved implicitly on return; without the move the step and cell vectors would
  // be copied.
  return std::move(compiler.program);
}

std::optional<Truth> run_row_program(const RowProgram& program, std::uint32_t row) {
  // The row bound guards the in-place column reads, and the empty check keeps `size() - 1` from
  // wrapping around.
  if (row >= program.rows || program.steps.empty()) return std::nullopt;
  return run_step(program, static_cast<std::uint32_t>(program.steps.size() - 1), row);
}

}  // namespace tarnel::engine::cypher::scan_eval

namespace tarnel::engine::cypher::scan_eval {

// `slot_records_` is computed from `disk_`, so `disk_` must stay declared before it. A null
// `where` is allowed and leaves `test` without an answer while `text` still works.
DiskRowFilter::DiskRowFilter(const ScanPredicate* where, const std::vector<std::string>& slot_names,
                             const DirGraph& graph, std::optional<std::uint32_t> text_slot)
    : where_(where),
      graph_(graph),
      disk_(backend_disk_graph(graph.backend)),
      slot_records_(disk_ == nullptr && backend_forked_graph(graph.backend) == nullptr),
      text_slot_(text_slot),
      slots_(slot_names) {}

bool DiskRowFilter::seek(std::uint32_t node) {
  // Cleared first so that a failed seek cannot leave the previous node's row to be answered.
  row_.reset();
  std::optional<NodeRowPlace> place;
  if (disk_ != nullptr) {
    place = disk_node_place(*disk_, node);
  } else if (slot_records_) {
    // A slot graph's columnar record: its own id or title, if any, is never read by a program.
    place = record_node_place(backend_node_slot(graph_.backend, node));
  }
  if (!place) return false;
  const auto [type, row] = *place;
  // Just the latest type is kept: nodes of types A, A, B, A prepare three times. A predicate that
  // fails to compile is not retried until the type changes.
  if (type_ != type) {
    type_ = type;
    // Both must go before the new store is examined, or the old type's columns would be read with
    // the new type's row numbers.
    program_.reset();
    text_column_.reset();
    // Has to run before compilation, which resolves slots through the table filled here.
    prepare_scan_slots(slots_, graph_, InternedKey(type));
    const ColumnStore* store = backend_type_columns(graph_.backend, type);
    if (store != nullptr && where_ != nullptr) {
      program_ = compile_row_program(*where_, slots_.slot_table, *store);
    }
    if (store != nullptr && text_slot_ && *text_slot_ < slots_.slot_table.size() &&
        row_readable_store(*store)) {
      const SlotEntry& entry = slots_.slot_table[*text_slot_];
      if (entry.kind != SlotKind::Id && entry.kind != SlotKind::Title) {
        if (const auto cell = row_cell_of(*store, entry.key)) {
          // Stays empty for a fixed-width or missing column, and `text` then answers none.
          text_column_ = cell->text;
          text_rows_ = store->row_count;
        }
      }
    }
  }
  row_ = row;
  return true;
}

std::optional<Truth> DiskRowFilter::test() const {
  if (!row_ || !program_) return std::nullopt;
  return run_row_program(*program_, *row_);
}

std::optional<std::string_view> DiskRowFilter::text() const {
  // Checks its own row bound, since the text column may be readable when no program was compiled.
  if (!row_ || !text_column_ || *row_ >= text_rows_) return std::nullopt;
  return text_column_->text(*row_);
}

}  // namespace tarnel::engine::cypher::scan_eval

/*
 * Reads a node's group keys and aggregate arguments straight from its type's column store and
 * feeds the arguments to a group's partial slots. `make` turns keys and arguments into plans once,
 * and `prepare_type` binds those plans to the columns of one node type. For each node the order is
 * `seek`, which finds the row, then `read`, which fills the keys, their hash and the argument
 * cells, then `accumulate`, which feeds the cells that `read` left. A false from `seek` or `read`
 * means that the node has to be answered by the general read instead.
 */
#include "engine/graph/cypher/exec/fused/scan_group_columns.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_parts.h"
#include "engine/graph/storage/disk/disk_graph.h"

namespace tarnel::engine::cypher {
namespace {

using scan_eval::RowProgram;
using scan_eval::ScanExpr;
using scan_eval::SlotKind;

const Value& null_cell() {
  // One shared Null that outlives any call, so a key reference may point at it after `read` has
  // returned.
  static const Value null_value;
  return null_value;
}

// What a count-all argument feeds, as the general scan feeds it.
const Value& count_all_marker() {
  // Not null, so a Count slot counts it just as a CountRows slot does.
  static const Value marker = Value::boolean(true);
  return marker;
}

// A present fixed-width cell as the value the general read makes of it.
Value fixed_cell_value(const MappedFixedColumn& column, std::uint32_t row) {
  const std::uint8_t* at = column.data.data() + std::size_t{row} * column.width;
  if (column.type_code == 0) {
    std::int64_t v = 0;
    // The column is raw bytes; memcpy reads the eight of them without assuming any alignment.
    std::memcpy(&v, at, 8);
    return Value::int64(v);
  }
  if (column.type_code == 1) {
    double v = 0;
    std::memcpy(&v, at, 8);
    return Value::float64(v);
  }
  // The other type codes go through the store's own conversion, and a cell it has no value for
  // becomes Null.
  return mapped_store_fixed_value(column.data, 0, column.type_code, row).value_or(Value());
}

// What one cell of the row holds: a text, a value (in `scratch`), nothing, or nothing that the
// general read would answer otherwise (an alias slot).
enum class CellRead : std::uint8_t { Text, Value, Absent, Undecided };

// Writes `text` only for Text and `scratch` only for Value, so a caller must look at the result
// before using either. A text column without a text in this row falls through to the last line,
// like a missing column.
CellRead read_cell(const RowProgram::Cell& cell, std::uint32_t row, std::string_view& text,
                   Value& scratch) {
  if (cell.text) {
    if (const auto found = cell.text->text(row)) {
      text = *found;
      return CellRead::Text;
    }
  } else if (cell.fixed && cell.fixed->present(row)) {
    scratch = fixed_cell_value(*cell.fixed, row);
    return CellRead::Value;
  }
  return cell.absent_undecided ? CellRead::Undecided : CellRead::Absent;
}

// `a <op> b` as the general evaluator computes two Int64s; none where it would fail (an
// overflow, a zero divisor) or for an operation it does not do on integers.
std::optional<std::int64_t> int_infix(scan_eval::ScanInfixOp op, std::int64_t a, std::int64_t b) {
  using Op = scan_eval::ScanInfixOp;
  std::int64_t out = 0;
  switch (op) {
    case Op::Add:
      if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
      return out;
    case Op::Subtract:
      if (__builtin_sub_overflow(a, b, &out)) return std::nullopt;
      return out;
    case Op::Multiply:
      if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
      return out;
    case Op::Divide:
    case Op::Modulo:
      // The lowest Int64 divided by -1 would be 2^63, which does not fit, and C++ leaves both the
      // quotient and the remainder undefined there.
      if (b == 0 || (a == std::numeric_limits<std::int64_t>::min() && b == -1)) {
        return std::nullopt;
      }
      // Both round toward zero: -7 / 2 is -3 and -7 % 2 is -1.
      return op == Op::Divide ? a / b : a % b;
    case Op::Concat:
      break;
  }
  return std::nullopt;
}

// `a % d` for 0 <= a < 2^32 and 0 < d < 2^32, given `magic` = 2^64 / d rounded up (2^64 wrapping
// to 0 for d = 1): the fraction a / d held in 64 bits, scaled back by d.
std::uint32_t remainder_by_magic(std::uint32_t a, std::uint64_t magic, std::uint32_t d) {
  // The product is meant to wrap: the bits lost are the whole quotient, those kept the fraction.
  // For 10 % 3, `magic` is (2^64 + 2) / 3, the wrapped product is (2^64 + 20) / 3, and times 3 it
  // is 2^64 + 20, whose high half is 1.
  const std::uint64_t fraction = magic * a;
  return static_cast<std::uint32_t>((static_cast<unsigned __int128>(fraction) * d) >> 64);
}

// The `value_hash` of an Int64 (its kind, then its integer), without making the value.
std::uint64_t int64_value_hash(std::int64_t v) {
  FxHasher hasher;
  // The same words in the same order as `value_hash` writes them; otherwise one integer key would
  // hash differently depending on which path read it, and equal keys could end up in separate
  // groups.
  hasher.write_u64(static_cast<std::uint64_t>(ValueKind::Int64));
  hasher.write_u64(static_cast<std::uint64_t>(v));
  return hasher.finish();
}

// The column, the integer and whether the column is the left operand, of a key that is an
// arithmetic operation between a column and an integer literal.
struct ColumnIntOperation {
  std::uint32_t slot = 0;
  scan_eval::ScanInfixOp op = scan_eval::ScanInfixOp::Add;
  std::int64_t operand = 0;
  bool column_left = true;
};

// Takes `column op literal` and `literal op column`, and remembers the side because subtraction,
// division and modulo depend on it. Two columns, two literals or a literal that is not an Int64
// give none.
std::optional<ColumnIntOperation> column_int_operation(const ScanExpr& key) {
  const auto* infix = std::get_if<ScanExpr::Infix>(&key.kind);
  if (infix == nullptr || infix->op == scan_eval::ScanInfixOp::Concat) return std::nullopt;
  const auto int_literal = [](const ScanExpr& side) -> std::optional<std::int64_t> {
    const auto* literal = std::get_if<ScanExpr::Literal>(&side.kind);
    if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
    return literal->value.as_int64();
  };
  if (const auto* column = std::get_if<ScanExpr::Column>(&infix->left->kind)) {
    if (const auto operand = int_literal(*infix->right)) {
      return ColumnIntOperation{column->slot, infix->op, *operand, true};
    }
  }
  if (const auto* column = std::get_if<ScanExpr::Column>(&infix->right->kind)) {
    if (const auto operand = int_literal(*infix->left)) {
      return ColumnIntOperation{column->slot, infix->op, *operand, false};
    }
  }
  return std::nullopt;
}

}  // namespace

GroupColumnReader::GroupColumnReader(const DirGraph& graph,
                                     const std::vector<std::string>& slot_names)
    : graph_(&graph), slots_(slot_names) {
  const backend_detail::Parts parts = backend_detail::parts_of(graph.backend);
  disk_ = parts.disk;
  // A forked backend gets no slot graph here; without a disk graph either, `make` then returns
  // none.
  if (parts.forked == nullptr) slot_graph_ = parts.slots;
}

// All or nothing: one key or argument without a plan refuses the whole reader, so a node is never
// read half here. The reader keeps pointers to `graph` and to the elements of `keys`, and both
// must outlive it.
std::optional<GroupColumnReader> GroupColumnReader::make(std::span<const ScanKeyReader> keys,
                                                         std::span<const ScanExpr* const> arguments,
                                                         const std::vector<std::string>& slot_names,
                                                         const DirGraph& graph) {
  GroupColumnReader reader(graph, slot_names);
  if (reader.disk_ == nullptr && reader.slot_graph_ == nullptr) return std::nullopt;
  for (const ScanKeyReader& key : keys) {
    KeyPlan plan;
    plan.reader = &key;
    if (key.text_slot) {
      plan.form = KeyForm::Column;
      plan.slots.push_back(*key.text_slot);
    } else if (key.split != nullptr) {
      plan.form = KeyForm::Split;
      plan.slots.push_back(key.split->slot);
    } else if (!key.int_tests.empty()) {
      plan.form = KeyForm::IntCase;
      for (const ScanIntTest& test : key.int_tests) {
        // One slot per test, in WHEN order, so `slots[w]` belongs to `int_tests[w]` when `read`
        // walks them.
        plan.slots.push_back(std::get<ScanExpr::Column>(test.column->kind).slot);
      }
    } else if (!key.literals.empty() && !key.conditions.empty()) {
      // Records no slots: the conditions are compiled against each type's store in `prepare_type`.
      plan.form = KeyForm::ProgramCase;
    } else if (const auto operation =
                   key.key != nullptr ? column_int_operation(*key.key) : std::nullopt) {
      plan.form = KeyForm::IntArith;
      plan.slots.push_back(operation->slot);
      plan.op = operation->op;
      plan.operand = operation->operand;
      plan.column_left = operation->column_left;
      const std::int64_t divisor = operation->operand;
      // C++'s remainder takes the dividend's sign, so a % d == a % -d.
      if (plan.op == scan_eval::ScanInfixOp::Modulo && plan.column_left && divisor != 0 &&
          divisor > -(std::int64_t{1} << 32) && divisor < (std::int64_t{1} << 32)) {
        plan.modulo_divisor = static_cast<std::uint32_t>(divisor < 0 ? -divisor : divisor);
        // This is 2^64 / d rounded up without needing 2^64 itself. For d = 4 it gives 2^62 - 1 + 1
        // = 2^62, exact; for d = 3 it gives (2^64 + 2) / 3. A `modulo_divisor` left at 0 means
        // that the shortcut is off.
        plan.modulo_magic = ~std::uint64_t{0} / plan.modulo_divisor + 1;
      }
    } else {
      return std::nullopt;
    }
    reader.keys_.push_back(std::move(plan));
  }
  for (const ScanExpr* argument : arguments) {
    ArgumentPlan plan;
    // A null argument is a count-all and gets no slot; a computed argument is refused, since only
    // plain columns are read here.
    if (argument != nullptr) {
      const auto* column = std::get_if<ScanExpr::Column>(&argument->kind);
      if (column == nullptr) return std::nullopt;
      plan.slot = column->slot;
    }
    reader.arguments_.push_back(plan);
  }
  reader.argument_cells_.resize(reader.arguments_.size());
  return reader;
}

// Gives an index and not a pointer because `cells_` may move as it grows. The result is cached per
// slot, so a column used by several keys or arguments has one cell.
std::optional<std::uint32_t> GroupColumnReader::cell_for(const ColumnStore& store,
                                                         std::uint32_t slot) {
  if (slot >= slots_.slot_table.size()) return std::nullopt;
  if (slot_cell_[slot]) return slot_cell_[slot];
  const scan_eval::SlotEntry& entry = slots_.slot_table[slot];
  if (entry.kind == SlotKind::Id || entry.kind == SlotKind::Title) return std::nullopt;
  std::optional<RowProgram::Cell> cell = scan_eval::store_cell_in_place(store, entry.key);
  if (!cell) return std::nullopt;
  // A missing cell is a plain Null only for a slot of kind Property; for the others the general
  // read may still find something.
  cell->absent_undecided = entry.kind != SlotKind::Property;
  cells_.push_back(*cell);
  slot_cell_[slot] = static_cast<std::uint32_t>(cells_.size() - 1);
  return slot_cell_[slot];
}

// Rebinds everything that depends on the type: slot table, cells, row count and compiled programs.
// On false the plans may be half bound, so nothing may be read until another type has been
// prepared.
bool GroupColumnReader::prepare_type(std::uint64_t type) {
  scan_eval::prepare_scan_slots(slots_, *graph_, InternedKey(type));
  cells_.clear();
  slot_cell_.assign(slots_.slot_names.size(), std::nullopt);
  const ColumnStore* store = backend_type_columns(graph_->backend, type);
  if (store == nullptr || !scan_eval::store_cells_read_in_place(*store)) return false;
  rows_ = store->row_count;
  for (KeyPlan& key : keys_) {
    for (const std::uint32_t slot : key.slots) {
      const auto cell = cell_for(*store, slot);
      if (!cell) return false;
      const RowProgram::Cell& read = cells_[*cell];
      // A split of a fixed-width or missing column, and a CASE test of anything but an Int64
      // column, are left to the general reads.
      if (key.form == KeyForm::Split && !read.text) return false;
      // A column that is missing altogether passes this test: its rows simply read as absent.
      if ((key.form == KeyForm::IntCase || key.form == KeyForm::IntArith) &&
          (read.text || (read.fixed && read.fixed->type_code != 0))) {
        return false;
      }
    }
  }
  for (KeyPlan& key : keys_) {
    if (key.form != KeyForm::ProgramCase) continue;
    key.programs.clear();
    for (const scan_eval::ScanPredicate* condition : key.reader->conditions) {
      std::optional<RowProgram> program =
          scan_eval::compile_row_program(*condition, slots_.slot_table, *store);
      if (!program) return false;
      key.programs.push_back(std::move(*program));
    }
  }
  for (const ArgumentPlan& argument : arguments_) {
    if (argument.slot && !cell_for(*store, *argument.slot)) return false;
  }
  for (KeyPlan& key : keys_) {
    if (key.form != KeyForm::IntArith) continue;
    // This pointer into `cells_` may be taken only now, after the loops above have added the last
    // cell; an earlier one would dangle once the vector grew.
    key.int_cell = &cells_[*slot_cell_[key.slots[0]]];
    const std::optional<MappedFixedColumn>& column = key.int_cell->fixed;
    key.int_rows = 0;
    if (column && column->width != 0) {
      // Rows that have both a null flag and a full value: 100 flags over 792 bytes of width 8 give
      // 99. Without a column the count stays 0, so that each row counts as absent.
      key.int_rows = static_cast<std::uint32_t>(
          std::min<std::size_t>(column->nulls.size(), column->data.size() / column->width));
    }
  }
  return true;
}

// On false `row_` still holds an earlier node's row, so `read` must not follow.
bool GroupColumnReader::seek(std::uint32_t node) {
  std::optional<scan_eval::NodeRowPlace> place;
  if (disk_ != nullptr) {
    place = scan_eval::disk_node_place(*disk_, node);
  } else if (slot_graph_ != nullptr) {
    place = scan_eval::record_node_place(slot_graph_->node_weight(node));
  }
  if (!place) return false;
  const auto [type, row] = *place;
  // Consecutive nodes of one type share the preparation, and a type found unreadable is not tried
  // again while it lasts. Only the latest type is remembered, so nodes that alternate between two
  // types prepare at each switch.
  if (type_ != type) {
    type_ = type;
    type_readable_ = prepare_type(type);
  }
  if (!type_readable_ || row >= rows_) return false;
  row_ = row;
  return true;
}

// Requires a `seek` that returned true. On false, `out.keys` and the argument cells may be partly
// overwritten, while `out.hash` is set only on success.
bool GroupColumnReader::read(GroupKeysOut& out) {
  static const std::uint64_t null_hash = value_hash(null_cell());
  std::uint64_t hash = 0;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const KeyPlan& key = keys_[k];
    ScanKeyRef& ref = out.keys[k];
    // Starts as the hash of Null, so the branches that yield Null set only `ref`.
    std::uint64_t key_hash = null_hash;
    std::string_view text;
    // A CASE key of literals: the literal of the WHEN that held, or Null past the last one.
    const auto pick_case_literal = [&](const ScanKeyReader& reader, std::size_t picked) {
      // An ELSE is one literal more than there are WHENs. With two WHENs and none holding,
      // `picked` is 2: that is the ELSE among three literals, and Null when there are only two.
      if (picked < reader.literals.size()) {
        ref = ScanKeyRef{reader.literals[picked].first, {}, false};
        key_hash = reader.literals[picked].second;
      } else {
        ref = ScanKeyRef{&null_cell(), {}, false};
      }
    };
    switch (key.form) {
      case KeyForm::Column: {
        const CellRead got =
            read_cell(cells_[*slot_cell_[key.slots[0]]], row_, text, out.key_scratch[k]);
        if (got == CellRead::Undecided) return false;
        if (got == CellRead::Text) {
          ref = ScanKeyRef{nullptr, text, true};
          key_hash = text_value_hash(text);
        } else if (got == CellRead::Value) {
          // Points into the caller's scratch, so the key is good only until the next `read` into
          // the same `out`.
          ref = ScanKeyRef{&out.key_scratch[k], {}, false};
          key_hash = value_hash(out.key_scratch[k]);
        } else {
          ref = ScanKeyRef{&null_cell(), {}, false};
        }
        break;
      }
      case KeyForm::Split: {
        const CellRead got =
            read_cell(cells_[*slot_cell_[key.slots[0]]], row_, text, out.key_scratch[k]);
        // Even an absent text goes back to the general read here, unlike the plain column key,
        // which turns it into Null.
        if (got != CellRead::Text) return false;
        const ScanExpr::SplitPiece& split = *key.reader->split;
        if (const auto piece = scan_eval::scan_split_piece(text, split.delimiter, split.index)) {
          ref = ScanKeyRef{nullptr, *piece, true};
          key_hash = text_value_hash(*piece);
        } else {
          ref = ScanKeyRef{&null_cell(), {}, false};
        }
        break;
      }
      case KeyForm::IntCase: {
        const ScanKeyReader& reader = *key.reader;
        std::size_t picked = reader.int_tests.size();  // the ELSE, or Null without one
        for (std::size_t w = 0; w < reader.int_tests.size(); ++w) {
          const RowProgram::Cell& cell = cells_[*slot_cell_[key.slots[w]]];
          if (cell.fixed && cell.fixed->present(row_)) {
            const ScanIntTest& test = reader.int_tests[w];
            // The first test that holds wins. An absent property holds for no test and moves on to
            // the next WHEN, and an undecided cell matters only if no earlier WHEN held.
            if (scan_int_test_holds(test.op, *cell.fixed->int64(row_), test.bound)) {
              picked = w;
              break;
            }
          } else if (cell.absent_undecided) {
            return false;
          }
        }
        pick_case_literal(reader, picked);
        break;
      }
      case KeyForm::ProgramCase: {
        const ScanKeyReader& reader = *key.reader;
        std::size_t picked = key.programs.size();  // the ELSE, or Null without one
        for (std::size_t w = 0; w < key.programs.size(); ++w) {
          const std::optional<scan_eval::Truth> holds =
              scan_eval::run_row_program(key.programs[w], row_);
          if (!holds) return false;
          // False and unknown both move on to the next WHEN; only a program that cannot decide the
          // row gives it up.
          if (*holds == scan_eval::Truth::True) {
            picked = w;
            break;
          }
        }
        pick_case_literal(reader, picked);
        break;
      }
      case KeyForm::IntArith: {
        const RowProgram::Cell& cell = *key.int_cell;
        // As `present` and `int64` read an Int64 column's row.
        if (row_ < key.int_rows && cell.fixed->nulls[row_] == 0) {
          std::int64_t column = 0;
          std::memcpy(&column, cell.fixed->data.data() + std::size_t{row_} * 8, 8);
          std::optional<std::int64_t> result;
          // The shortcut needs a dividend from 0 to 2^32 - 1. Others take `int_infix`, which keeps
          // the sign: -7 % 3 is -1.
          if (key.modulo_divisor != 0 && column >= 0 && column <= UINT32_MAX) {
            result = remainder_by_magic(static_cast<std::uint32_t>(column), key.modulo_magic,
                                        key.modulo_divisor);
          } else {
            result = key.column_left ? int_infix(key.op, column, key.operand)
                                     : int_infix(key.op, key.operand, column);
          }
          // An overflow or a zero divisor is left to the general read, which gives the row's
          // outcome.
          if (!result) return false;
          // The integer travels in the reference itself, so no Value is made for it.
          ref = ScanKeyRef{nullptr, {}, false, true, *result};
          key_hash = int64_value_hash(*result);
        } else if (cell.absent_undecided) {
          return false;
        } else {
          // An absent property is Null, and so is any arithmetic on it.
          ref = ScanKeyRef{&null_cell(), {}, false};
        }
        break;
      }
    }
    hash = combine_key_hashes(hash, key_hash, k == 0);
  }
  for (std::size_t a = 0; a < arguments_.size(); ++a) {
    const ArgumentPlan& argument = arguments_[a];
    // A count-all cell is never written here and keeps the kind it was created with.
    if (!argument.slot) continue;
    ArgumentCell& read = argument_cells_[a];
    const RowProgram::Cell& cell = cells_[*slot_cell_[*argument.slot]];
    if (cell.text) {
      if (const auto text = cell.text->text(row_)) {
        read.kind = ArgumentCell::Kind::Text;
        read.text = *text;
        continue;
      }
    } else if (cell.fixed && cell.fixed->present(row_)) {
      const std::uint8_t* at = cell.fixed->data.data() + std::size_t{row_} * cell.fixed->width;
      if (cell.fixed->type_code == 0) {
        // Int64 and Float64 cells stay bare numbers, so that sums and counts need no Value in
        // `accumulate`.
        read.kind = ArgumentCell::Kind::Int;
        std::memcpy(&read.int_value, at, 8);
      } else if (cell.fixed->type_code == 1) {
        read.kind = ArgumentCell::Kind::Float;
        std::memcpy(&read.float_value, at, 8);
      } else {
        read.kind = ArgumentCell::Kind::Other;
        read.other = fixed_cell_value(*cell.fixed, row_);
      }
      continue;
    }
    if (cell.absent_undecided) return false;
    read.kind = ArgumentCell::Kind::Null;
  }
  out.hash = hash;
  return true;
}

// Feeds the cells of the latest successful `read`, so it belongs once after each one; a second
// call would count the node twice. `partials` and `kinds` must have an entry for each argument, in
// the same order.
void GroupColumnReader::accumulate(std::span<PartialSlot> partials,
                                   std::span<const PartialKind> kinds) const {
  for (std::size_t a = 0; a < argument_cells_.size(); ++a) {
    const ArgumentCell& read = argument_cells_[a];
    switch (read.kind) {
      case ArgumentCell::Kind::Marker:
        accumulate_partial(partials, a, kinds[a], count_all_marker());
        break;
      case ArgumentCell::Kind::Null:
        // Fed and not skipped, because a CountRows slot counts the row even when its value is
        // Null; the other kinds ignore it.
        accumulate_partial(partials, a, kinds[a], null_cell());
        break;
      case ArgumentCell::Kind::Text:
        accumulate_partial_text(partials, a, kinds[a], read.text);
        break;
      case ArgumentCell::Kind::Int:
        accumulate_partial_number(partials, a, kinds[a], read.int_value);
        break;
      case ArgumentCell::Kind::Float:
        accumulate_partial_number(partials, a, kinds[a], read.float_value);
        break;
      case ArgumentCell::Kind::Other:
        accumulate_partial(partials, a, kinds[a], read.other);
        break;
    }
  }
}

}  // namespace tarnel::engine::cypher

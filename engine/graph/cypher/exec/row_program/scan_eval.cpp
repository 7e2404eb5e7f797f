// Evaluation of lowered scan expressions and predicates (scan_eval.h).

#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"

#include <string_view>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/expression/negation.h"
#include "engine/graph/cypher/exec/expression/operators.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher::scan_eval {
namespace {

// The name under which node views read a slot of this kind: the built-in fields, the "name" and
// type-name aliases, or (empty) a stored property only.
std::string_view view_name_of(SlotKind kind) {
  switch (kind) {
    case SlotKind::Id:
      return "id";
    case SlotKind::Title:
      return "title";
    case SlotKind::PropertyOrTitle:
      return "name";
    case SlotKind::PropertyOrTypeName:
      return "type";
    case SlotKind::Property:
      break;
  }
  return {};
}

Truth truth_of(bool b) { return b ? Truth::True : Truth::False; }

// A slot of the current disk node, by the rules of the general evaluator's disk reads: the
// built-in fields, else the stored column, else the type-name or title alias.
Value disk_slot_value(const ScanContext& context, const SlotEntry& slot) {
  // Requires `disk_node` to be set, as it is dereferenced untested; `slot_read` checks it before
  // calling.
  const GraphBackend& backend = context.disk_graph->backend;
  const std::uint32_t node = *context.disk_node;
  switch (slot.kind) {
    case SlotKind::Title:
      return backend_node_title_value(backend, node).value_or(Value::null());
    case SlotKind::Id:
      return backend_node_id_value(backend, node).value_or(Value::null());
    case SlotKind::Property:
    case SlotKind::PropertyOrTitle:
    case SlotKind::PropertyOrTypeName:
      break;
  }
  // A stored value wins over the alias. A node that stores its own `type` property reads that
  // value, and only a node without one answers with its type name.
  if (auto stored = backend_node_property_value(backend, node, slot.key)) return std::move(*stored);
  if (slot.kind == SlotKind::PropertyOrTypeName) return Value::string(context.type_name);
  if (slot.kind == SlotKind::PropertyOrTitle) {
    return backend_node_title_value(backend, node).value_or(Value::null());
  }
  return Value::null();
}

// The reader of a slot's cells in the current disk node's store.
const ColumnCellReader& disk_reader(const ScanContext& context, std::uint32_t slot) {
  std::optional<ColumnCellReader>& reader = context.disk_readers[slot];
  // Built on the first read and kept for later nodes. A reader is bound to one store and one key,
  // so `resolve_node_record` drops the readers whenever the store or the slot table changes.
  if (!reader) {
    reader = column_cell_reader(*context.disk_columns->store, context.slot_table[slot].key);
  }
  return *reader;
}

// The slot's text in the current disk node's store, read from its mapped string column when the
// store is only a mapped base; none otherwise and where the cell holds no text (the slot's reader
// then decides, as it reads the same text first).
std::optional<std::string_view> disk_mapped_text(const ScanContext& context, std::uint32_t slot) {
  ScanContext::DiskText& t = context.disk_texts[slot];
  if (!t.resolved) {
    // Set before the attempt, so that a slot without a usable mapped column is not looked up again
    // for each node.
    t.resolved = true;
    const ColumnStore& store = *context.disk_columns->store;
    if (store_is_only_mapped_base(store)) {
      const auto& map = store.mapped_base->column_map;
      if (const auto it = map.find(context.slot_table[slot].key.value()); it != map.end()) {
        t.column = mapped_store_text_column(*store.mapped_base, it->second);
        t.rows = store.row_count;
      }
    }
  }
  // The row is checked against the store's row count taken at resolution, so a row past the end
  // goes to the slot's reader instead of reading outside the column.
  if (!t.column || context.disk_columns->row >= t.rows) return std::nullopt;
  return t.column->text(context.disk_columns->row);
}

// A slot's cell of the current node, looked up on its first read; none when absent. Borrowed
// from the record or the store where it can be.
const Value* slot_read(const ScanContext& context, const NodeView& view, std::uint32_t slot) {
  // The cells belong to the current node and are emptied by `resolve_node_record`, so a returned
  // pointer must not be kept past the next call of it. The fill happens through a const context:
  // evaluating changes the context, and two threads cannot share one.
  std::optional<ValueLookup>& cell = context.cells[slot];
  if (!cell) {
    const SlotEntry& entry = context.slot_table[slot];
    if (context.disk_graph != nullptr) {
      // Without a live node nothing is cached, and the caller sees a null pointer.
      if (!context.disk_node) return nullptr;
      // A stored cell is borrowed from the node's store; the built-in fields and the aliases of
      // a cell that is not stored are read as the general evaluator reads them.
      const bool stored_first = entry.kind != SlotKind::Id && entry.kind != SlotKind::Title;
      if (stored_first && context.disk_columns) {
        ValueLookup found = column_cell_get(disk_reader(context, slot), context.disk_columns->row);
        // An absent cell falls through to the general read, which is where the aliases apply: a
        // `name` that is not stored then yields the title.
        if (found.kind != ValueLookup::Kind::Absent) {
          cell = std::move(found);
          return cell->get();
        }
      }
      // A slot that holds nothing ends here as an owned Null, while a missing node gives a null
      // pointer. Callers therefore test both.
      cell = ValueLookup::of_owned(disk_slot_value(context, entry));
    } else {
      if (view.record == nullptr) return nullptr;
      cell = node_view_property(view, context.type_name, view_name_of(entry.kind), entry.key);
    }
  }
  return cell->get();
}

// Equality goes through the lenient string comparison, while the orderings compare bytes. Two
// texts can therefore be Equals without being the same bytes, and the ordering operators will
// still tell them apart.
Truth text_test(TextOp op, std::string_view column, std::string_view text) {
  switch (op) {
    case TextOp::Equals:
      return truth_of(string_equals_lenient(column, text));
    case TextOp::NotEquals:
      return truth_of(!string_equals_lenient(column, text));
    case TextOp::LessThan:
      return truth_of(column < text);
    case TextOp::LessThanEq:
      return truth_of(column <= text);
    case TextOp::GreaterThan:
      return truth_of(column > text);
    case TextOp::GreaterThanEq:
      return truth_of(column >= text);
    case TextOp::StartsWith:
      return truth_of(column.starts_with(text));
    case TextOp::EndsWith:
      return truth_of(column.ends_with(text));
    case TextOp::Contains:
      return truth_of(column.find(text) != std::string_view::npos);
  }
  // Each case above returns, so this answers only for a value outside the enumerators.
  return Truth::Unknown;
}

// The slot's text read in place: `Borrowed` (or `Owned`) when the slot holds a string; otherwise
// `NotString` or `Absent`, which callers leave to their reads of the whole value.
StrLookup slot_text(const ScanContext& context, const NodeView& view, std::uint32_t slot_number) {
  const SlotEntry& slot = context.slot_table[slot_number];
  if (context.disk_graph != nullptr) {
    // Id and title are built-in fields that the backend reads by itself, so the column path is
    // closed to them and they are reported as `NotString`, even where their value is a text.
    if (context.disk_node && context.disk_columns && slot.kind != SlotKind::Id &&
        slot.kind != SlotKind::Title) {
      // The mapped column is tried first because it gives the text without going through the cell
      // reader.
      if (const auto text = disk_mapped_text(context, slot_number)) {
        return StrLookup::of_borrowed(*text);
      }
      StrLookup found =
          column_cell_get_str(disk_reader(context, slot_number), context.disk_columns->row);
      if (found.kind == StrLookup::Kind::Borrowed || found.kind == StrLookup::Kind::Owned) {
        return found;
      }
    }
    // Covers a dead node, a missing store, a cell that is absent and a cell of another kind alike.
    // Saying `NotString` rather than `Absent` leaves the caller to read the whole value, where an
    // alias may still supply a text.
    return StrLookup::not_string();
  }
  if (view.record == nullptr) return StrLookup::absent();
  return node_view_property_str(view, context.type_name, view_name_of(slot.kind), slot.key);
}

// `on_text` on the slot's text when it holds a string, else `on_other` on its value when that is
// not Null; Unknown when the slot holds nothing.
template <class OnText, class OnOther>
Result<Truth, EngineError> with_slot_text(const ScanContext& context, const NodeView& view,
                                          std::uint32_t slot_number, OnText&& on_text,
                                          OnOther&& on_other) {
  if (context.disk_graph != nullptr) {
    const SlotEntry& slot = context.slot_table[slot_number];
    if (context.disk_node && context.disk_columns && slot.kind != SlotKind::Id &&
        slot.kind != SlotKind::Title) {
      if (const auto text = disk_mapped_text(context, slot_number)) return on_text(*text);
      // `found` may own its text, so it has to stay alive while `on_text` runs on the view.
      const StrLookup found =
          column_cell_get_str(disk_reader(context, slot_number), context.disk_columns->row);
      if (found.kind == StrLookup::Kind::Borrowed || found.kind == StrLookup::Kind::Owned) {
        return on_text(found.text());
      }
    }
    // Reached for id, title, aliases and cells without text. The value read here can still be a
    // string, for instance a title standing in for `name`, so the text case is tested again before
    // `on_other`.
    const Value* value = slot_read(context, view, slot_number);
    if (value == nullptr || value->is_null()) return Truth::Unknown;
    if (value->kind() == ValueKind::String) return on_text(value->as_string());
    return on_other(*value);
  }
  if (view.record == nullptr) return Truth::Unknown;
  const SlotEntry& slot = context.slot_table[slot_number];
  const StrLookup found =
      node_view_property_str(view, context.type_name, view_name_of(slot.kind), slot.key);
  // In memory, one lookup applies the aliases as well, so `Absent` is final here and needs no
  // second read.
  switch (found.kind) {
    case StrLookup::Kind::Borrowed:
    case StrLookup::Kind::Owned:
      return on_text(found.text());
    case StrLookup::Kind::Absent:
      return Truth::Unknown;
    case StrLookup::Kind::NotString:
      break;
  }
  // The text lookup only tells that the slot holds something else, so the value itself is read
  // now. It may be a Null, which must give Unknown and not reach `on_other`.
  const Value value = scan_column_value(slot.kind, slot.key, view, context.type_name);
  if (value.is_null()) return Truth::Unknown;
  return on_other(value);
}

Result<Truth, EngineError> column_text(const ScanPredicate::ColumnText& c,
                                       const ScanContext& context, const NodeView& view) {
  return with_slot_text(
      context, view, c.slot,
      [&](std::string_view text) -> Result<Truth, EngineError> {
        return text_test(c.op, text, c.text);
      },
      [&](const Value& value) -> Result<Truth, EngineError> {
        // A value that is no text gives False for the substring tests, not Unknown: with n.age =
        // 42, `n.age STARTS WITH '4'` is False. Only a missing or Null value is Unknown.
        if (c.op == TextOp::StartsWith || c.op == TextOp::EndsWith || c.op == TextOp::Contains) {
          return Truth::False;
        }
        // The cast relies on the six comparison operators having the same codes in `TextOp` and
        // `ComparisonOp`; changing the order of one enum alone would silently run another
        // operator.
        const auto op = static_cast<ComparisonOp>(static_cast<std::uint8_t>(c.op));
        return evaluate_comparison(value, op, Value::string(c.text));
      });
}

// As `=~` on the slot's value: Unknown without one, False for a value that is no text.
Result<Truth, EngineError> column_regex(const ScanPredicate::ColumnRegex& c,
                                        const ScanContext& context, const NodeView& view) {
  return with_slot_text(
      context, view, c.slot,
      [&](std::string_view text) -> Result<Truth, EngineError> {
        // The literal test spares the regex run on texts it refuses. Its refusal is final, so it
        // may refuse only texts the pattern cannot match.
        if (!regex_literals_admit(c.literals, text)) return Truth::False;
        return truth_of(regex_partial_match(c.compiled, text));
      },
      [](const Value&) -> Result<Truth, EngineError> { return Truth::False; });
}

Result<Truth, EngineError> in_literal_set(const ScanPredicate::InLiteralSet& in,
                                          const CypherExecutor& executor,
                                          const ScanContext& context, const NodeView& view,
                                          const ResultRow& row) {
  // Holds the operand when it has to be computed; `operand` may point into it, so it must outlive
  // the comparisons below.
  Value scratch;
  TARNEL_TRY(const Value* operand,
             scan_eval_expr_ref(in.operand, executor, context, view, row, scratch));
  const Value& value = *operand;
  const MembershipSet& set = *in.set;
  // Tested before the operand's Null: `null IN []` is False, since there is nothing to compare
  // with, while `null IN [1]` is Unknown.
  if (set.values.empty()) return Truth::False;
  if (value.is_null()) return Truth::Unknown;
  if (set.index) {
    // Any answer of the index but True counts as not found, and the set's own null then decides: 5
    // IN [1, null] is Unknown, 5 IN [1, 2] is False.
    if (membership_index_contains(**set.index, value) == TriBool::True) return Truth::True;
    return set.has_null ? Truth::Unknown : Truth::False;
  }
  // An Unknown comparison cannot end the loop, because a later member may still match. It is
  // remembered and used only when no member is True.
  bool unknown = false;
  for (const Value& member : set.values) {
    const TriBool t = values_equal_ternary(value, member);
    if (t == TriBool::True) return Truth::True;
    if (t == TriBool::Unknown) unknown = true;
  }
  return unknown ? Truth::Unknown : Truth::False;
}

Result<Truth, EngineError> column_text_in(const ScanPredicate::ColumnTextIn& in,
                                          const CypherExecutor& executor,
                                          const ScanContext& context, const NodeView& view,
                                          const ResultRow& row) {
  const StrLookup found = slot_text(context, view, in.slot);
  // A text is compared with `texts` alone and ends in True or False; `in.others` is not consulted
  // for it, and no Unknown can come from this branch.
  if (found.kind == StrLookup::Kind::Borrowed || found.kind == StrLookup::Kind::Owned) {
    const std::string_view text = found.text();
    for (const std::string& member : in.texts) {
      if (string_equals_lenient(text, member)) return Truth::True;
    }
    return Truth::False;
  }
  // Numbers, Nulls, absent cells and texts that cannot be read in place go through the general
  // membership test, which reads the operand as a whole value.
  return in_literal_set(in.others, executor, context, view, row);
}

// The piece of `text` that `split(text, delimiter)[index]` reads; none past either end.
std::optional<std::string_view> split_piece_of(std::string_view text, std::string_view delimiter,
                                               std::int64_t index) {
  // A negative index counts from the end and is turned into a forward one by counting the pieces
  // first. For "a,b,c" cut at "," there are 3 pieces, so -1 becomes 2 and reads "c", while -4
  // becomes -1 and gives none.
  if (index < 0) {
    // Starts at one because a text without the delimiter is itself one piece.
    std::int64_t pieces = 1;
    for (std::size_t at = text.find(delimiter); at != std::string_view::npos;
         at = text.find(delimiter, at + delimiter.size())) {
      ++pieces;
    }
    index += pieces;
    if (index < 0) return std::nullopt;
  }
  std::size_t from = 0;
  // Skips `index` delimiters. For "a,b,c" and index 1, the delimiter at 1 moves `from` to 2; the
  // next one is at 3, so the piece is the one character "b". Index 3 needs a third delimiter,
  // finds none and gives none.
  for (std::int64_t i = 0; i < index; ++i) {
    const std::size_t at = text.find(delimiter, from);
    if (at == std::string_view::npos) return std::nullopt;
    from = at + delimiter.size();
  }
  const std::size_t end = text.find(delimiter, from);
  // The last piece runs to the end of the text. It may be empty: "a," at index 1 gives an empty
  // text, not none.
  return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

Result<Value, EngineError> split_piece(const ScanExpr::SplitPiece& piece,
                                       const CypherExecutor& executor, const ScanContext& context,
                                       const NodeView& view, const ResultRow& row) {
  const Value* value = slot_read(context, view, piece.slot);
  // Both an absent slot and a piece past either end give Null.
  if (value == nullptr || value->is_null()) return Value::null();
  // For a value that is no text the original expression is evaluated by the general evaluator, so
  // its result or its error is the one the query would get without lowering.
  if (value->kind() != ValueKind::String) return evaluate_expression(executor, *piece.whole, row);
  const auto found = split_piece_of(value->as_string(), piece.delimiter, piece.index);
  return found ? Value::string(*found) : Value::null();
}

// How many parts of `text` cut at `delimiter` (as split() cuts them) pass the test.
std::int64_t count_split_parts(const ScanExpr::SplitCount& count, std::string_view text) {
  std::int64_t passed = 0;
  const auto take = [&](std::string_view part) {
    // Without an operator each part counts. With one, only True does: for "a,b,a" and Equals "a"
    // the count is 2.
    if (!count.op || text_test(*count.op, part, count.text) == Truth::True) ++passed;
  };
  const std::string_view delimiter = count.delimiter;
  std::size_t from = 0;
  for (std::size_t at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, from)) {
    take(text.substr(from, at - from));
    from = at + delimiter.size();
  }
  // The part after the last delimiter is taken outside the loop, so an empty text counts as one
  // empty part, and "a," as two.
  take(text.substr(from));
  return passed;
}

Result<Value, EngineError> split_count(const ScanExpr::SplitCount& count,
                                       const CypherExecutor& executor, const ScanContext& context,
                                       const NodeView& view, const ResultRow& row) {
  const StrLookup found = slot_text(context, view, count.slot);
  // Null and absent slots take this way too, unlike in `split_piece`: what the whole expression
  // yields for them is left to the general evaluator.
  if (found.kind != StrLookup::Kind::Borrowed && found.kind != StrLookup::Kind::Owned) {
    return evaluate_expression(executor, *count.whole, row);
  }
  return Value::int64(count_split_parts(count, found.text()));
}

// `n.p <op> literal` (either side) with an integer literal, answered directly when the cell
// holds an integer too, as the general comparison answers two integers; none otherwise.
std::optional<Truth> integer_compare(const ScanPredicate::Compare& c, const ScanContext& context,
                                     const NodeView& view) {
  // Refused up front, before any cell is read: a regex match has no integer answer.
  if (c.op == ComparisonOp::RegexMatch) return std::nullopt;
  const auto* column = std::get_if<ScanExpr::Column>(&c.left.kind);
  const auto* literal = std::get_if<ScanExpr::Literal>(&c.right.kind);
  bool mirrored = false;
  if (column == nullptr || literal == nullptr) {
    // The column was not on the left with a literal on the right, so the mirrored form is tried.
    // Two columns, or any computed operand, fit neither form and leave the comparison to the
    // general path.
    column = std::get_if<ScanExpr::Column>(&c.right.kind);
    literal = std::get_if<ScanExpr::Literal>(&c.left.kind);
    mirrored = true;
    if (column == nullptr || literal == nullptr) return std::nullopt;
  }
  if (literal->value.kind() != ValueKind::Int64) return std::nullopt;
  // The read is not wasted when the cell turns out to be no integer: it stays cached in the
  // context, and the general comparison finds it there.
  const Value* cell = slot_read(context, view, column->slot);
  if (cell == nullptr || cell->kind() != ValueKind::Int64) return std::nullopt;
  std::int64_t left = cell->as_int64();
  std::int64_t right = literal->value.as_int64();
  // Restores the written order. For `5 < n.age` with age 7 the cell is loaded as left and the
  // literal as right; after the swap the test is 5 < 7.
  if (mirrored) std::swap(left, right);
  switch (c.op) {
    case ComparisonOp::Equals:
      return truth_of(left == right);
    case ComparisonOp::NotEquals:
      return truth_of(left != right);
    case ComparisonOp::LessThan:
      return truth_of(left < right);
    case ComparisonOp::LessThanEq:
      return truth_of(left <= right);
    case ComparisonOp::GreaterThan:
      return truth_of(left > right);
    case ComparisonOp::GreaterThanEq:
      return truth_of(left >= right);
    case ComparisonOp::RegexMatch:
      break;
  }
  return std::nullopt;
}

}  // namespace

void prepare_scan_slots(ScanContext& context, const DirGraph& graph, InternedKey node_type) {
  const auto name = graph.interner.resolve(node_type);
  // A disk node of a type without a name reads it as the general evaluator there does.
  const bool disk = backend_disk_graph(graph.backend) != nullptr;
  context.type_name = name ? std::string(*name) : std::string(disk ? "?" : "");
  context.slot_table.clear();
  context.slot_table.reserve(context.slot_names.size());
  for (const std::string& slot_name : context.slot_names) {
    // The canonical name depends on the type, so one slot name can be a title for one type and a
    // stored property for another. That is why the table is rebuilt per type and not once per
    // query.
    const std::string_view canonical = canonical_property_name(graph, context.type_name, slot_name);
    SlotEntry entry{SlotKind::Property, InternedKey::of(canonical)};
    if (canonical == "title") {
      entry.kind = SlotKind::Title;
    } else if (canonical == "id") {
      entry.kind = SlotKind::Id;
    } else if (canonical == "node_type" || canonical == "label" || canonical == "type") {
      // These names answer with the type name only when the node stores no such property, unlike
      // `title` and `id`, which are built-in fields.
      entry.kind = SlotKind::PropertyOrTypeName;
    } else if (canonical == "name") {
      entry.kind = SlotKind::PropertyOrTitle;
    }
    context.slot_table.push_back(entry);
  }
  context.prepared_type = node_type;
  // The disk readers were built from the keys of the previous table. Forgetting their store makes
  // `resolve_node_record` build them anew for the next node that has columns; without this, a
  // reader could go on reading the old type's key.
  context.readers_store = nullptr;
}

NodeView resolve_node_record(ScanContext& context, const DirGraph& graph, std::uint32_t node) {
  // Has to run for each node before any of its slots is read. The evaluators trust the cached
  // cells, so a cell left from the previous node would be taken for this node's value.
  context.cells.resize(context.slot_names.size());
  for (std::optional<ValueLookup>& cell : context.cells) cell.reset();
  // Decided once and kept, as is `disk_graph` below, so a context serves one graph for its whole
  // life.
  if (!context.on_disk) context.on_disk = backend_disk_graph(graph.backend) != nullptr;
  if (*context.on_disk) {
    // The node's type and row come from its slot; its type's store is looked up once per type.
    if (context.disk_graph == nullptr) {
      context.disk_graph = &graph;
      context.disk = backend_disk_graph(graph.backend);
    }
    // Cleared before the checks, so that a node out of range or no longer live leaves no position
    // behind. Its slots then read as holding nothing instead of as the previous node's.
    context.disk_node.reset();
    context.disk_columns.reset();
    if (context.disk == nullptr || node >= context.disk->node_bound()) return NodeView{};
    const NodeSlot slot = disk_node_slot(*context.disk, node);
    if (!slot.is_live()) return NodeView{};
    const InternedKey type(slot.node_type);
    // Scans that stay within one type pass this test and the next without any lookup; only a
    // change of type rebuilds the slot table and fetches the column store.
    if (!context.prepared_type || *context.prepared_type != type) {
      prepare_scan_slots(context, graph, type);
    }
    if (!context.store_cache || context.store_cache->first != type) {
      context.store_cache.emplace(type, backend_type_columns(graph.backend, type.value()));
    }
    context.disk_node = node;
    if (context.store_cache->second != nullptr) {
      // The row is the node's position within its type's store, and each cell read below uses it.
      // A type without a store leaves `disk_columns` empty, and the slots are then read through
      // the backend.
      context.disk_columns = DiskNodeColumns{context.store_cache->second, slot.row};
    }
    const ColumnStore* store = context.disk_columns ? context.disk_columns->store : nullptr;
    // Readers and mapped texts survive from node to node while the store stays the same. The size
    // test covers the first node, for which the vectors have not been sized yet.
    if (store != context.readers_store ||
        context.disk_readers.size() != context.slot_names.size()) {
      context.readers_store = store;
      context.disk_readers.assign(context.slot_names.size(), std::nullopt);
      context.disk_texts.assign(context.slot_names.size(), ScanContext::DiskText{});
    }
    // The view is empty for live disk nodes too, because their position is held in the context.
    // The evaluators therefore look at `disk_graph` before they judge `view.record`; the other
    // order would treat each disk node as missing.
    return NodeView{};
  }
  const NodeRecord* record = backend_node_slot(graph.backend, node);
  if (record == nullptr) return NodeView{};
  const InternedKey type = record->node_type;
  if (!context.store_cache || context.store_cache->first != type) {
    context.store_cache.emplace(type, backend_type_columns(graph.backend, type.value()));
  }
  if (!context.prepared_type || *context.prepared_type != type) {
    prepare_scan_slots(context, graph, type);
  }
  NodeView view{record, nullptr, 0};
  const ColumnStore* store = context.store_cache->second;
  // A record with properties of its own is read from the record, so the store is attached only to
  // records without them.
  if (store != nullptr && record->own_properties() == nullptr) {
    view.store = store;
    view.row = record->row().value_or(0);
  }
  return view;
}

Value scan_column_value(SlotKind kind, InternedKey key, const NodeView& view,
                        std::string_view type_name) {
  // A disk node has an empty view and would read as Null here, so this serves nodes in memory
  // only.
  if (view.record == nullptr) return Value::null();
  return node_view_property(view, type_name, view_name_of(kind), key).take();
}

std::optional<std::string_view> scan_split_piece(std::string_view text, std::string_view delimiter,
                                                 std::int64_t index) {
  // Shares the cutting rules of the lowered split expression, negative indexes included, so both
  // pick the same piece.
  return split_piece_of(text, delimiter, index);
}

std::optional<std::string_view> scan_slot_text(const ScanContext& context, const NodeView& view,
                                               std::uint32_t slot_number, std::string& scratch) {
  // None means that no text can be read in place, not that the slot is Null: on disk, id, title
  // and aliased values give none even when they are texts. The caller then has to read the whole
  // value.
  const SlotEntry& slot = context.slot_table[slot_number];
  StrLookup found;
  if (context.disk_graph != nullptr) {
    if (!context.disk_node || !context.disk_columns || slot.kind == SlotKind::Id ||
        slot.kind == SlotKind::Title) {
      return std::nullopt;
    }
    if (const auto text = disk_mapped_text(context, slot_number)) return text;
    found = column_cell_get_str(disk_reader(context, slot_number), context.disk_columns->row);
  } else {
    if (view.record == nullptr) return std::nullopt;
    found = node_view_property_str(view, context.type_name, view_name_of(slot.kind), slot.key);
  }
  switch (found.kind) {
    case StrLookup::Kind::Borrowed:
      return found.borrowed;
    case StrLookup::Kind::Owned:
      // An owned text would die with `found`, so it is moved into the caller's buffer. The
      // returned view is good only until `scratch` is changed or destroyed.
      scratch = std::move(found.owned);
      return std::string_view(scratch);
    case StrLookup::Kind::NotString:
    case StrLookup::Kind::Absent:
      break;
  }
  return std::nullopt;
}

static Result<Value, EngineError> scan_eval_expr_here(const ScanExpr& expr,
                                                      const CypherExecutor& executor,
                                                      const ScanContext& context,
                                                      const NodeView& view, const ResultRow& row) {
  using SE = ScanExpr;
  if (const auto* c = std::get_if<SE::Column>(&expr.kind)) {
    const Value* value = slot_read(context, view, c->slot);
    // A null pointer and a Null cell are the same to an expression. The cell is copied here;
    // `scan_eval_expr_ref` is the way to read it in place.
    return value != nullptr ? *value : Value::null();
  }
  if (const auto* l = std::get_if<SE::Literal>(&expr.kind)) return l->value;
  if (const auto* x = std::get_if<SE::Infix>(&expr.kind)) {
    // Left is evaluated first and an error ends the evaluation, so when both operands fail the
    // left one is reported.
    TARNEL_TRY(const Value left, scan_eval_expr(*x->left, executor, context, view, row));
    TARNEL_TRY(const Value right, scan_eval_expr(*x->right, executor, context, view, row));
    auto result = apply_binary_operator(
        static_cast<BinaryOperator>(static_cast<std::uint8_t>(x->op)), left, right);
    if (!result) return std::unexpected(EngineError::execution(std::move(result).error()));
    return std::move(*result);
  }
  if (const auto* n = std::get_if<SE::Negate>(&expr.kind)) {
    TARNEL_TRY(const Value value, scan_eval_expr(*n->operand, executor, context, view, row));
    auto negated = value_negate(value);
    if (!negated) return std::unexpected(EngineError::execution(std::move(negated).error()));
    return std::move(*negated);
  }
  if (const auto* c = std::get_if<SE::Case>(&expr.kind)) {
    for (std::size_t w = 0; w < c->conditions.size(); ++w) {
      TARNEL_TRY(const Truth holds,
                 scan_eval_predicate(*c->conditions[w], executor, context, view, row));
      // Only True picks a branch; Unknown moves on like False. Conditions and results are parallel
      // lists, and a result that is not chosen is not evaluated, so it cannot raise an error.
      if (holds == Truth::True) return scan_eval_expr(*c->results[w], executor, context, view, row);
    }
    if (c->otherwise) return scan_eval_expr(*c->otherwise, executor, context, view, row);
    return Value::null();
  }
  if (const auto* p = std::get_if<SE::SplitPiece>(&expr.kind)) {
    return split_piece(*p, executor, context, view, row);
  }
  if (const auto* p = std::get_if<SE::SplitCount>(&expr.kind)) {
    return split_count(*p, executor, context, view, row);
  }
  // `std::get` throws when the alternative is not `Fallback`, so a new kind of expression needs
  // its own branch above this line.
  return evaluate_expression(executor, *std::get<SE::Fallback>(expr.kind).expression, row);
}

Result<Value, EngineError> scan_eval_expr(const ScanExpr& expr, const CypherExecutor& executor,
                                          const ScanContext& context, const NodeView& view,
                                          const ResultRow& row) {
  // Nested operands come back through this function, so the stack check is repeated at each level
  // and a deeply nested expression does not exhaust the stack.
  return maybe_grow([&] { return scan_eval_expr_here(expr, executor, context, view, row); });
}

Result<const Value*, EngineError> scan_eval_expr_ref(const ScanExpr& expr,
                                                     const CypherExecutor& executor,
                                                     const ScanContext& context,
                                                     const NodeView& view, const ResultRow& row,
                                                     Value& scratch) {
  // The returned pointer leads to this shared Null, a cached cell, a literal inside the expression
  // or `scratch`. It owns nothing, so the caller keeps `scratch` and the context unchanged while
  // using it.
  static const Value null_value;
  using SE = ScanExpr;
  if (const auto* c = std::get_if<SE::Column>(&expr.kind)) {
    const Value* value = slot_read(context, view, c->slot);
    return value != nullptr ? value : &null_value;
  }
  if (const auto* l = std::get_if<SE::Literal>(&expr.kind)) return &l->value;
  if (const auto* c = std::get_if<SE::Case>(&expr.kind)) {
    // The chosen branch is read in place too, so a CASE picking among literals copies nothing.
    const auto branch = [&](const ScanExpr& chosen) {
      return maybe_grow(
          [&] { return scan_eval_expr_ref(chosen, executor, context, view, row, scratch); });
    };
    for (std::size_t w = 0; w < c->conditions.size(); ++w) {
      TARNEL_TRY(const Truth holds,
                 scan_eval_predicate(*c->conditions[w], executor, context, view, row));
      if (holds == Truth::True) return branch(*c->results[w]);
    }
    if (c->otherwise) return branch(*c->otherwise);
    return &null_value;
  }
  // Only computed values, such as sums or split pieces, are stored in `scratch`.
  TARNEL_TRY(scratch, scan_eval_expr(expr, executor, context, view, row));
  return &scratch;
}

static Result<Truth, EngineError> scan_eval_predicate_here(const ScanPredicate& predicate,
                                                           const CypherExecutor& executor,
                                                           const ScanContext& context,
                                                           const NodeView& view,
                                                           const ResultRow& row) {
  using SP = ScanPredicate;
  const auto eval = [&](const SP& p) {
    return scan_eval_predicate(p, executor, context, view, row);
  };
  if (const auto* x = std::get_if<SP::And>(&predicate.kind)) {
    TARNEL_TRY(const Truth left, eval(*x->left));
    // A False on the left settles the result, and the right side is not evaluated, nor can it
    // raise an error. An Unknown does not settle it, since a False on the right still wins.
    if (left == Truth::False) return Truth::False;
    TARNEL_TRY(const Truth right, eval(*x->right));
    // With the right side True the left decides, True or Unknown. Otherwise the right decides:
    // Unknown AND False is False, True AND Unknown is Unknown.
    if (right != Truth::True) return right;
    return left;
  }
  if (const auto* x = std::get_if<SP::Or>(&predicate.kind)) {
    TARNEL_TRY(const Truth left, eval(*x->left));
    // The mirror image of AND: True settles the result, and Unknown has to wait for the right
    // side, as Unknown OR True is True.
    if (left == Truth::True) return Truth::True;
    TARNEL_TRY(const Truth right, eval(*x->right));
    if (right != Truth::False) return right;
    return left;
  }
  if (const auto* x = std::get_if<SP::Xor>(&predicate.kind)) {
    // Both sides are always needed, as neither value alone settles an exclusive or; one Unknown
    // makes the result Unknown.
    TARNEL_TRY(const Truth left, eval(*x->left));
    TARNEL_TRY(const Truth right, eval(*x->right));
    if (left == Truth::Unknown || right == Truth::Unknown) return Truth::Unknown;
    return truth_of(left != right);
  }
  if (const auto* x = std::get_if<SP::Not>(&predicate.kind)) {
    TARNEL_TRY(const Truth operand, eval(*x->operand));
    if (operand == Truth::Unknown) return Truth::Unknown;
    return truth_of(operand == Truth::False);
  }
  // Operands are read in place: a column's cell or a literal is compared without a copy.
  if (const auto* x = std::get_if<SP::Compare>(&predicate.kind)) {
    // Integer against integer is tried first, without evaluating either operand; no answer means
    // that the general comparison takes over.
    if (const auto answer = integer_compare(*x, context, view)) return *answer;
    Value scratch;
    // Each operand needs its own buffer: `left` may point into the first, and computing the right
    // side into the same one would overwrite it before the comparison.
    Value right_scratch;
    TARNEL_TRY(const Value* left,
               scan_eval_expr_ref(x->left, executor, context, view, row, scratch));
    TARNEL_TRY(const Value* right,
               scan_eval_expr_ref(x->right, executor, context, view, row, right_scratch));
    return evaluate_comparison(*left, x->op, *right);
  }
  if (const auto* x = std::get_if<SP::ColumnText>(&predicate.kind)) {
    return column_text(*x, context, view);
  }
  if (const auto* x = std::get_if<SP::ColumnRegex>(&predicate.kind)) {
    return column_regex(*x, context, view);
  }
  if (const auto* x = std::get_if<SP::IsNull>(&predicate.kind)) {
    Value scratch;
    TARNEL_TRY(const Value* value,
               scan_eval_expr_ref(x->operand, executor, context, view, row, scratch));
    // Null tests answer True or False, never Unknown, and an absent slot counts as Null.
    return truth_of(value->is_null());
  }
  if (const auto* x = std::get_if<SP::IsNotNull>(&predicate.kind)) {
    Value scratch;
    TARNEL_TRY(const Value* value,
               scan_eval_expr_ref(x->operand, executor, context, view, row, scratch));
    return truth_of(!value->is_null());
  }
  if (const auto* x = std::get_if<SP::InLiteralSet>(&predicate.kind)) {
    return in_literal_set(*x, executor, context, view, row);
  }
  if (const auto* x = std::get_if<SP::ColumnTextIn>(&predicate.kind)) {
    return column_text_in(*x, executor, context, view, row);
  }
  // Predicates that were not lowered go to the general evaluator, which works from the row and not
  // from the view or the cached cells.
  return evaluate_predicate(executor, *std::get<SP::Fallback>(predicate.kind).predicate, row);
}

Result<Truth, EngineError> scan_eval_predicate(const ScanPredicate& predicate,
                                               const CypherExecutor& executor,
                                               const ScanContext& context, const NodeView& view,
                                               const ResultRow& row) {
  // A test of one column recurses no further: it runs on the current stack.
  using SP = ScanPredicate;
  if (std::holds_alternative<SP::ColumnText>(predicate.kind) ||
      std::holds_alternative<SP::ColumnTextIn>(predicate.kind) ||
      std::holds_alternative<SP::ColumnRegex>(predicate.kind)) {
    return scan_eval_predicate_here(predicate, executor, context, view, row);
  }
  // And, Or, Xor and Not reach their operands through this function again, so long chains of
  // conditions get the stack check at each level.
  return maybe_grow(
      [&] { return scan_eval_predicate_here(predicate, executor, context, view, row); });
}

}  // namespace tarnel::engine::cypher::scan_eval

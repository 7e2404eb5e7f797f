/*
 * Compiles a plan into a flat list of row tests and runs them. `compile_row_test` has two routes:
 * a store that reads only its own columns is compiled from the plan's conditions, any other from
 * the plan's mapped accessors. Either way one condition that cannot be compiled gives up the whole
 * test. `compiled_row_match` then applies the tests in condition order, sending integer bounds to
 * `integer_row_match` and texts to `row_text_holds`. The texts and column views it uses are
 * borrowed, so the condition objects and the store must outlive the compiled test.
 */
#include "engine/graph/cypher/exec/match/column_row_test.h"

#include <cstring>
#include <variant>

#include "engine/graph/cypher/exec/match/column_filter.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/column_store/memory_column_views.h"

namespace tarnel::engine::cypher {
namespace {

// The op and text of a text condition; none for any other condition.
std::optional<std::pair<RowTextOp, std::string_view>> text_condition(
    const PropertyCondition& condition) {
  using C = PropertyCondition;
  if (const auto* eq = std::get_if<C::Equals>(&condition.kind)) {
    // Equality with a number is not compiled, not even on an Int64 column; only the four bounds
    // are.
    if (eq->value.kind() != ValueKind::String) return std::nullopt;
    return std::pair{RowTextOp::Equals, eq->value.as_string()};
  }
  if (const auto* x = std::get_if<C::StartsWith>(&condition.kind)) {
    return std::pair{RowTextOp::StartsWith, std::string_view(x->text)};
  }
  if (const auto* x = std::get_if<C::Contains>(&condition.kind)) {
    return std::pair{RowTextOp::Contains, std::string_view(x->text)};
  }
  if (const auto* x = std::get_if<C::EndsWith>(&condition.kind)) {
    return std::pair{RowTextOp::EndsWith, std::string_view(x->text)};
  }
  return std::nullopt;
}

// The op and bound of an integer bound; none for any other condition.
std::optional<std::pair<RowTextOp, std::int64_t>> integer_condition(
    const PropertyCondition& condition) {
  using C = PropertyCondition;
  // Only an integer bound qualifies: x > 5 can be compiled, x > 2.5 cannot.
  const auto bound = [](const Value& v) -> std::optional<std::int64_t> {
    if (v.kind() != ValueKind::Int64) return std::nullopt;
    return v.as_int64();
  };
  std::optional<std::int64_t> n;
  // This initial op is the one for `GreaterThan`, so the first branch below leaves it alone. When
  // no branch applies, `n` stays empty and the op is not used.
  RowTextOp op = RowTextOp::Greater;
  if (const auto* x = std::get_if<C::GreaterThan>(&condition.kind)) {
    n = bound(x->value);
  } else if (const auto* x = std::get_if<C::GreaterOrEqual>(&condition.kind)) {
    n = bound(x->value);
    op = RowTextOp::GreaterOrEqual;
  } else if (const auto* x = std::get_if<C::LessThan>(&condition.kind)) {
    n = bound(x->value);
    op = RowTextOp::Less;
  } else if (const auto* x = std::get_if<C::LessOrEqual>(&condition.kind)) {
    n = bound(x->value);
    op = RowTextOp::LessOrEqual;
  }
  if (!n) return std::nullopt;
  return std::pair{op, *n};
}

// When `absent_undecided` is set, each path through here ends undecided, whether the cell is
// missing or holds a number. This agrees with `mapped_cell_matches`, which decides such a column
// only by a string cell.
std::uint8_t integer_row_match(const RowTextTest& t, std::uint32_t row) {
  const std::uint8_t absent = t.absent_undecided ? kColumnUndecided : kColumnNoMatch;
  if (row >= t.rows) return absent;
  const std::optional<std::int64_t> cell = t.fixed.int64(row);
  if (!cell) return absent;
  // A value that is no text leaves a row with an alias name undecided.
  if (t.absent_undecided) return kColumnUndecided;
  bool holds = false;
  switch (t.op) {
    case RowTextOp::Greater:
      holds = *cell > t.number;
      break;
    case RowTextOp::GreaterOrEqual:
      holds = *cell >= t.number;
      break;
    case RowTextOp::Less:
      holds = *cell < t.number;
      break;
    case RowTextOp::LessOrEqual:
      holds = *cell <= t.number;
      break;
    // Text ops do not arrive here, because `compiled_row_match` passes on only the ops from
    // `Greater` onwards.
    default:
      break;
  }
  return holds ? kColumnMatch : kColumnNoMatch;
}

bool row_text_holds(const RowTextTest& test, std::string_view text) {
  switch (test.op) {
    case RowTextOp::Equals:
      return string_equals_lenient(text, test.text);
    case RowTextOp::StartsWith:
      // Most rows differ in the first byte: that is tested before the call to compare the rest.
      if (test.text.empty()) return true;
      // The length is tested first, which also keeps `front` from being called on an empty text.
      // For the prefix "Pa" and the text "Paris", 5 is at least 2, the first bytes agree, and two
      // bytes are compared.
      if (text.size() < test.text.size() || text.front() != test.text.front()) return false;
      return std::memcmp(text.data(), test.text.data(), test.text.size()) == 0;
    // An empty search text is found at position 0, so it holds for each cell that has a text;
    // `EndsWith` below treats an empty suffix alike.
    case RowTextOp::Contains:
      return text.find(test.text) != std::string_view::npos;
    case RowTextOp::EndsWith:
      return text.ends_with(test.text);
    default:
      break;
  }
  return false;
}

// The test of one condition on a store whose cells all sit in its own in-memory columns: a text
// test on a String column, or an integer bound of an Int64 column, read through the column of the
// condition's key (a key without a column has no value on any row); none for any other. A "name"
// without a value reads as the title: such a row is left undecided.
std::optional<RowTextTest> own_column_test(const PlannedCondition& planned,
                                           const ColumnStore& store) {
  if (planned.condition == nullptr) return std::nullopt;
  // "name" is let through, since a row without a usable cell can be left undecided by the flag set
  // below.
  if (planned.name == "id" || planned.name == "title" || planned.name == "type" ||
      planned.name == "label" || planned.name == "node_type") {
    return std::nullopt;
  }
  const TypedColumn* column = nullptr;
  // Two cases differ here. A key without a slot, or with one past the columns, leaves `column`
  // null and means no row has a value. A slot within the columns that holds no column stops the
  // compilation.
  if (const auto slot = store.schema ? store.schema->slot_of(planned.key) : std::nullopt;
      slot && *slot < store.columns.size()) {
    column = store.columns[*slot].get();
    if (column == nullptr) return std::nullopt;
  }
  // Without a column the test keeps its default views, and the row tests then rely on those views
  // yielding no cell for any row.
  RowTextTest test;
  test.rows = store.row_count;
  test.absent_undecided = planned.name == "name";
  if (const auto text = text_condition(*planned.condition)) {
    // A column of another kind is refused rather than compiled as never matching. The caller then
    // has no compiled test and must use the general one.
    if (column != nullptr && column->kind() != ColumnKind::String) return std::nullopt;
    test.op = text->first;
    test.text = text->second;
    if (column != nullptr) {
      // The view may be refused even for a column of the right kind, for instance a `String`
      // column with overrides, whose texts do not all lie in its heap.
      const auto view = memory_text_column(*column);
      if (!view) return std::nullopt;
      test.column = *view;
    }
    return test;
  }
  if (const auto bound = integer_condition(*planned.condition)) {
    if (column != nullptr && column->kind() != ColumnKind::Int64) return std::nullopt;
    test.op = bound->first;
    test.number = bound->second;
    if (column != nullptr) {
      const auto view = memory_int64_column(*column);
      if (!view) return std::nullopt;
      test.fixed = *view;
    }
    return test;
  }
  return std::nullopt;
}

}  // namespace

// None is not a verdict on any row; it only means that the rows must be tested in another way.
std::optional<CompiledRowTest> compile_row_test(const ColumnFilterPlan& plan) {
  const ColumnStore* own =
      plan.store_handle != nullptr && *plan.store_handle ? plan.store_handle->get() : nullptr;
  if (own != nullptr && store_reads_only_own_columns(*own)) {
    if (plan.conditions.empty()) return std::nullopt;
    CompiledRowTest compiled;
    compiled.tests.reserve(plan.conditions.size());
    for (const PlannedCondition& planned : plan.conditions) {
      auto test = own_column_test(planned, *own);
      // A failure here returns at once and does not try the accessor route below, which takes only
      // mapped accessors.
      if (!test) return std::nullopt;
      compiled.tests.push_back(*test);
    }
    return compiled;
  }
  // Conditions on the id or title are refused because their answer depends on the record's own id
  // and title, which `compiled_row_match` is not given.
  if (!plan.accessors || plan.accessors->empty() || plan.uses_special) return std::nullopt;
  CompiledRowTest compiled;
  compiled.tests.reserve(plan.accessors->size());
  for (const ColumnAccessor& accessor : *plan.accessors) {
    if (accessor.kind != AccessorKind::Mapped || accessor.mapped == nullptr ||
        accessor.condition == nullptr) {
      return std::nullopt;
    }
    // An integer bound on a fixed-width column is compiled in this block; whatever passes it must
    // be a text test on a `Str` column.
    if (accessor.text_test == TextTest::None && accessor.mapped_ref.kind == ColRef::Kind::Fixed) {
      const auto condition = integer_condition(*accessor.condition);
      if (!condition) return std::nullopt;
      auto fixed = mapped_store_fixed_column(*accessor.mapped, accessor.mapped_ref);
      // A fixed column with any type code but 0 leaves the plan uncompiled.
      if (!fixed || fixed->type_code != 0) return std::nullopt;
      RowTextTest test;
      test.op = condition->first;
      test.number = condition->second;
      test.fixed = *fixed;
      // The row count comes from the base that holds the cells, and rows at or past it read as
      // absent.
      test.rows = accessor.mapped->row_count;
      test.absent_undecided = accessor.absent_undecided;
      compiled.tests.push_back(test);
      continue;
    }
    // A text condition on a mapped column of another kind stops here, although
    // `mapped_cell_matches` can answer it through a value read.
    if (accessor.text_test != TextTest::InPlace || accessor.mapped_ref.kind != ColRef::Kind::Str) {
      return std::nullopt;
    }
    const auto condition = text_condition(*accessor.condition);
    if (!condition) return std::nullopt;
    auto column = mapped_store_text_column(*accessor.mapped, accessor.mapped_ref);
    if (!column) return std::nullopt;
    RowTextTest test;
    test.op = condition->first;
    test.text = condition->second;
    test.column = *column;
    test.rows = accessor.mapped->row_count;
    test.absent_undecided = accessor.absent_undecided;
    compiled.tests.push_back(test);
  }
  return compiled;
}

std::uint8_t compiled_row_match(const CompiledRowTest& test, std::uint32_t row) {
  for (const RowTextTest& t : test.tests) {
    // This relies on the order of `RowTextOp`, where the text ops come before `Greater`. A text op
    // added after it would go to `integer_row_match`, where it would never hold.
    if (t.op >= RowTextOp::Greater) {
      const std::uint8_t answer = integer_row_match(t, row);
      if (answer != kColumnMatch) return answer;
      continue;
    }
    const std::uint8_t absent = t.absent_undecided ? kColumnUndecided : kColumnNoMatch;
    if (row >= t.rows) return absent;
    const std::optional<std::string_view> text = t.column.text(row);
    // Only a missing text can leave the row undecided. Once there is a text the comparison is
    // final, even with `absent_undecided` set: a "name" cell with another text fails without a
    // look at the title.
    if (!text) return absent;
    if (!row_text_holds(t, *text)) return kColumnNoMatch;
  }
  return kColumnMatch;
}

}  // namespace tarnel::engine::cypher

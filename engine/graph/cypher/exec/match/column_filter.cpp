/*
 * Tests one row against the conditions of a plan, reading as little of each cell as the condition
 * needs. `column_filter_match_node` walks the plan's accessors in order and returns the first
 * answer that is not a match. Mapped accessors are answered by `mapped_cell_matches`, which can
 * also leave the row undecided. For the others, `text_test` picks the route: bytes in the heap, a
 * text lookup, or a `Value` built by `column_cell_value`. IN lists without an index are tested
 * against the cell's text before any `Value` is made.
 */
#include "engine/graph/cypher/exec/match/column_filter.h"

#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/exec/match/property_filter.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/column_store/typed_column.h"

namespace tarnel::engine::cypher {
namespace {

// A row beyond the flags counts as null, so a null array shorter than the values hides the values
// past its end.
bool is_null_at(std::span<const std::uint8_t> nulls, std::uint32_t row) {
  return row >= nulls.size() || nulls[row] != 0;
}

// The text of a `String` column's row, compared in place.
bool string_cell_matches(const TypedColumn& column, std::uint32_t row,
                         const PropertyCondition& condition) {
  const auto* strings = std::get_if<StringColumn>(&column.storage());
  if (strings == nullptr) return false;
  if (row >= strings->nulls.size() || strings->nulls.get(row) != 0) return false;
  // An override replaces the heap text of its row, so it is looked up before the offsets. The null
  // flag is tested earlier still: a row flagged null fails even when it has an override.
  if (const auto it = strings->overrides.find(row); it != strings->overrides.end()) {
    return text_matches_condition(condition, it->second);
  }
  // The text of row r lies between offsets r and r + 1, so both entries must exist. The sum is
  // made in 64 bits because row 4294967295 plus one would wrap to 0 in 32 bits and pass this test.
  if (std::uint64_t{row} + 1 >= strings->offsets.size()) return false;
  const std::uint64_t start = strings->offsets.get(row);
  const std::uint64_t end = strings->offsets.get(row + 1);
  const std::string_view heap = strings->blob.as_string_view();
  // With offsets 0, 3, 3, row 0 is the first three bytes and row 1 is an empty text, which is
  // still a value and is compared. An end before the start would wrap the unsigned length below,
  // so such a pair counts as no match.
  if (end < start || end > heap.size()) return false;
  return text_matches_condition(condition, heap.substr(start, end - start));
}

// The values of an IN list without an index, which a text is tested against in place: the filter
// equality finds a text equal only to a member text, compared leniently. None for any other
// condition.
const std::vector<Value>* unindexed_in_list(const PropertyCondition& condition) {
  // The result points into the condition and lives no longer than it. A list with an index gives
  // null here, which sends the caller on to `value_matches_condition`.
  const auto* in = std::get_if<PropertyCondition::In>(&condition.kind);
  return in != nullptr && !in->set.index ? &in->set.values : nullptr;
}

// Scans the members in order and stops at the first equal one. Members of other kinds are skipped,
// so the text 5 does not match the number 5. An empty list matches nothing.
bool text_in_list(const std::vector<Value>& members, std::string_view text) {
  const bool bracketed = !text.empty() && text.front() == '[';
  for (const Value& member : members) {
    if (member.kind() != ValueKind::String) continue;
    const std::string_view other = member.as_string();
    if (text == other) return true;
    // Only a text in brackets equals another text leniently.
    if ((bracketed || (!other.empty() && other.front() == '[')) &&
        string_equals_lenient(text, other)) {
      return true;
    }
  }
  return false;
}

// Such an IN list against a `String` column's cell, its text read in place; none for any other
// column or condition.
std::optional<bool> string_cell_in_list(const ColumnAccessor& accessor, std::uint32_t row) {
  // The result has three states. None means the caller must test the cell another way, while false
  // is a final answer that fails the condition.
  const std::vector<Value>* members = unindexed_in_list(*accessor.condition);
  const auto* column = std::get_if<const TypedColumn*>(&accessor.values);
  if (members == nullptr || column == nullptr || *column == nullptr ||
      (*column)->kind() != ColumnKind::String) {
    return std::nullopt;
  }
  const StrLookup text = typed_column_get_str(**column, row);
  // A lookup without a text is a decided failure, not none: the cell has nothing that could equal
  // a member text.
  if (text.kind != StrLookup::Kind::Borrowed && text.kind != StrLookup::Kind::Owned) return false;
  return text_in_list(*members, text.text());
}

// A mapped column's cell against its condition, read in place. A text condition holds only on
// a string cell; a name that falls back to the title is decided only by a string cell.
std::uint8_t mapped_cell_matches(const ColumnAccessor& accessor, std::uint32_t row,
                                 const QueryParams* params) {
  // Requires `mapped` and `condition` to be set, as `mapped_accessors` does; neither is tested for
  // null here.
  const MappedColumnStore& base = *accessor.mapped;
  const std::uint8_t absent = accessor.absent_undecided ? kColumnUndecided : kColumnNoMatch;
  if (row >= base.row_count) return absent;
  const PropertyCondition& condition = *accessor.condition;
  if (accessor.text_test == TextTest::InPlace) {
    if (const auto text = mapped_store_entry_text(base, accessor.mapped_ref, row)) {
      return text_matches_condition(condition, *text) ? kColumnMatch : kColumnNoMatch;
    }
    // In a `Str` column a missing text can only be a missing cell. Any other kind of column goes
    // on to the value read below, which tells a missing cell from a value that is no text.
    if (accessor.mapped_ref.kind == ColRef::Kind::Str) return absent;
  }
  if (const std::vector<Value>* members = unindexed_in_list(condition);
      members != nullptr && accessor.mapped_ref.kind == ColRef::Kind::Str) {
    const auto text = mapped_store_entry_text(base, accessor.mapped_ref, row);
    if (!text) return absent;
    return text_in_list(*members, *text) ? kColumnMatch : kColumnNoMatch;
  }
  const std::optional<Value> value = mapped_store_entry_value(base, accessor.mapped_ref, row);
  if (!value) return absent;
  // This comes before the comparison, so a condition such as name > 5 on a cell holding 7 is
  // undecided rather than a match.
  if (accessor.absent_undecided && value->kind() != ValueKind::String) return kColumnUndecided;
  if (accessor.text_test == TextTest::InPlace) return kColumnNoMatch;  // a value that is no text
  return value_matches_condition(params, *value, condition) ? kColumnMatch : kColumnNoMatch;
}

// The `cleared` flags may be shorter than the store, and rows past their end count as not cleared.
// With 10 rows and 4 flags, row 6 is not empty and row 10 is.
bool row_is_empty(const ColumnStore& store, std::uint32_t row) {
  return row >= store.row_count || (row < store.cleared.size() && store.cleared[row] != 0);
}

}  // namespace

// The variant in `values` must hold the alternative that belongs to `kind`, since `std::get`
// throws on any other. The plan's builder sets the two together.
std::optional<Value> column_cell_value(const ColumnAccessor& accessor, std::uint32_t row) {
  switch (accessor.kind) {
    case AccessorKind::Int64: {
      const auto values = std::get<std::span<const std::int64_t>>(accessor.values);
      if (is_null_at(accessor.nulls, row) || row >= values.size()) return std::nullopt;
      return Value::int64(values[row]);
    }
    case AccessorKind::Float64: {
      const auto values = std::get<std::span<const double>>(accessor.values);
      if (is_null_at(accessor.nulls, row) || row >= values.size()) return std::nullopt;
      return Value::float64(values[row]);
    }
    case AccessorKind::UniqueId: {
      const auto values = std::get<std::span<const std::uint32_t>>(accessor.values);
      if (is_null_at(accessor.nulls, row) || row >= values.size()) return std::nullopt;
      return Value::unique_id(values[row]);
    }
    case AccessorKind::Bool: {
      const auto values = std::get<std::span<const std::uint8_t>>(accessor.values);
      if (is_null_at(accessor.nulls, row) || row >= values.size()) return std::nullopt;
      return Value::boolean(values[row] != 0);
    }
    // A mapped accessor carries a null column pointer, so it ends below with no value. Its cells
    // are read by `mapped_cell_matches` instead.
    case AccessorKind::Other:
    case AccessorKind::Mapped:
      break;
  }
  const TypedColumn* column = std::get<const TypedColumn*>(accessor.values);
  if (column == nullptr) return std::nullopt;
  return typed_column_get(*column, row);
}

// The order of the accessors can decide between no match and undecided: if the first leaves the
// row undecided and the second would fail it, the answer is undecided. `compiled_row_match` must
// keep the same order to give equal answers.
std::uint8_t column_filter_match_node(const ColumnFilterPlan& plan, ValueKind record_id,
                                      ValueKind record_title, std::uint32_t row,
                                      const QueryParams* params) {
  if (plan.uses_special && (record_id != ValueKind::Null || record_title != ValueKind::Null)) {
    return kColumnUndecided;
  }
  // An empty accessor list means there is no condition to fail. Absent accessors give the same
  // answer without any test, which is why callers must have them present.
  if (!plan.accessors || plan.accessors->empty()) return kColumnMatch;
  const bool empty_row = plan.store == nullptr || row_is_empty(*plan.store, row);
  for (const ColumnAccessor& accessor : *plan.accessors) {
    if (accessor.kind == AccessorKind::Mapped) {
      const std::uint8_t answer = mapped_cell_matches(accessor, row, params);
      if (answer != kColumnMatch) return answer;
      continue;
    }
    // An empty row fails at once on an ordinary column. The id and title columns are still read,
    // and their own null flags and bounds decide.
    if (empty_row && !accessor.special) return kColumnNoMatch;
    const PropertyCondition& condition = *accessor.condition;
    switch (accessor.text_test) {
      case TextTest::InPlace: {
        const auto* column = std::get_if<const TypedColumn*>(&accessor.values);
        if (column == nullptr || *column == nullptr ||
            !string_cell_matches(**column, row, condition)) {
          return kColumnNoMatch;
        }
        break;
      }
      case TextTest::ThroughValues: {
        const auto* column = std::get_if<const TypedColumn*>(&accessor.values);
        if (column == nullptr || *column == nullptr) return kColumnNoMatch;
        const StrLookup text = typed_column_get_str(**column, row);
        if (text.kind != StrLookup::Kind::Borrowed && text.kind != StrLookup::Kind::Owned) {
          return kColumnNoMatch;
        }
        if (!text_matches_condition(condition, text.text())) return kColumnNoMatch;
        break;
      }
      case TextTest::None: {
        // The `break` inside leaves the switch and moves on to the next accessor, so a member
        // found in the list skips the value read below.
        if (const auto member = string_cell_in_list(accessor, row)) {
          if (!*member) return kColumnNoMatch;
          break;
        }
        const std::optional<Value> value = column_cell_value(accessor, row);
        if (!value || !value_matches_condition(params, *value, condition)) return kColumnNoMatch;
        break;
      }
    }
  }
  return kColumnMatch;
}

}  // namespace tarnel::engine::cypher

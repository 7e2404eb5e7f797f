/*
 * Tests a calculation list against its derived-column store in one walk over the list and gives
 * the first mismatch as a sentence. A calculation's metadata and field definitions are tested
 * before its columns are looked up, and the arithmetic of its kind comes last, because that step
 * reads the columns through calculation_column_values, which turns an unreadable value into 0
 * instead of failing. The column keys met on the way are collected, so that a closing pass over
 * the store can find columns nobody claimed.
 */
#include "visual-core/calculations/calculations_validate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "visual-core/calculations/calculation_kernels.h"
#include "visual-core/calculations/calculations.h"

namespace tarnel::visual {

namespace {

// In bytes, for calculation ids and for the generation text of an input stamp.
constexpr std::size_t kCalculationTextMax = 128;

// Decimal digits with one optional leading "+", at most `max`; none for an empty text, another
// character or an overflow.
std::optional<std::uint64_t> calculation_decimal(std::string_view text, std::uint64_t max) {
  // One sign at most: "+7" gives 7, "++7" fails at the second sign, and a lone "+" is empty at the
  // next test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both steps are tested because a wrapped value could pass the comparison with `max` below.
    // 18446744073709551615 still fits; with a final 6 instead of 5 the addition overflows and the
    // text is refused.
    if (__builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  if (value > max) return std::nullopt;
  return value;
}

bool calculation_text_fits(std::string_view text) {
  return !text.empty() && text.size() <= kCalculationTextMax;
}

// The field count compared at the end is a precondition of calculation_fields_valid, which indexes
// `meta.fields` by the position of the kind's columns. The finiteness test also rejects a NaN
// time, which the sign test alone would let through.
bool calculation_meta_valid(const CalculationMeta& meta) {
  constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
  return calculation_text_fits(meta.id) && calculation_text_fits(meta.input_stamp.generation) &&
         calculation_decimal(meta.input_stamp.revision, kAny) &&
         calculation_decimal(meta.input_subset_revision, kAny) && meta.scope == "visible" &&
         meta.status == "ready" && std::isfinite(meta.elapsed_ms) && !(meta.elapsed_ms < 0.0) &&
         meta.node_count <= kCalculationMaxNodes && meta.edge_count <= kCalculationMaxRelations &&
         meta.semantics == calculation_kind_semantics(meta.kind) &&
         meta.fields.size() == calculation_kind_columns(meta.kind).size();
}

// Fields must stand in the kind's column order, since field j is held against column j; the same
// fields in another order fail.
bool calculation_fields_valid(const CalculationMeta& meta) {
  const auto specs = calculation_kind_columns(meta.kind);
  for (std::size_t j = 0; j < specs.size(); ++j) {
    const CalculationField& field = meta.fields[j];
    const auto* derived = field.field.as<FieldRef::Derived>();
    if (field.value_type != "int64" || field.label != specs[j].label || derived == nullptr ||
        derived->calculation_id != meta.id || derived->column != specs[j].key) {
      return false;
    }
  }
  return true;
}

// Accepts an Int64 whose digits lie in 0 to kCalculationMaxValue, so the narrowing cast loses
// nothing: "40000" passes, "40001" and "-1" give none.
std::optional<std::uint32_t> calculation_bounded_value(const TypedValue& value) {
  const auto* integer = value.as<TypedValue::Int64>();
  if (integer == nullptr) return std::nullopt;
  const auto parsed = calculation_decimal(integer->digits, kCalculationMaxValue);
  if (!parsed) return std::nullopt;
  return static_cast<std::uint32_t>(*parsed);
}

// A relation adds one to a single node's out value and one to a single node's in value, so both
// sums must equal the relation count. For a->b and a->c, out is 2, 0, 0 and in is 0, 1, 1: both
// sum to 2, with totals 2, 1, 1. The three columns must already be known to have equal length, as
// one index reads them all.
std::expected<void, std::string> calculation_degree_consistent(const CalculationMeta& meta,
                                                               const DerivedColumnValues& derived) {
  const auto in = calculation_column_values(derived, meta.id, "in");
  const auto out = calculation_column_values(derived, meta.id, "out");
  const auto total = calculation_column_values(derived, meta.id, "total");
  std::uint64_t in_sum = 0;
  std::uint64_t out_sum = 0;
  bool totals_match = true;
  for (std::size_t i = 0; i < in.size(); ++i) {
    in_sum += in[i];
    out_sum += out[i];
    if (std::uint64_t{in[i]} + out[i] != total[i]) totals_match = false;
  }
  if (in_sum != meta.edge_count || out_sum != meta.edge_count || !totals_match) {
    return std::unexpected("frozen degree values do not match their captured relation count");
  }
  return {};
}

std::expected<void, std::string> calculation_components_consistent(
    const CalculationMeta& meta, const DerivedColumnValues& derived) {
  const auto labels = calculation_column_values(derived, meta.id, "component_id");
  const auto sizes = calculation_column_values(derived, meta.id, "component_size");
  std::map<std::uint32_t, std::uint32_t> members;
  for (const std::uint32_t label : labels) ++members[label];
  const std::uint64_t components = members.size();
  // Joining n nodes into c components takes at least n - c relations: 5 nodes in 2 components need
  // 3. Written as a sum, the test cannot wrap below zero. Relations without nodes need their own
  // test, because 0 nodes satisfy the sum.
  if ((meta.node_count == 0 && meta.edge_count != 0) ||
      std::uint64_t{meta.edge_count} + components < meta.node_count) {
    return std::unexpected("frozen component relation count cannot connect its reported members");
  }
  // The map iterates in ascending order, so counting along finds a gap or a zero: labels 1 and 3
  // fail at 3, where 2 is expected.
  std::uint32_t expected_label = 1;
  for (const auto& entry : members) {
    if (entry.first != expected_label++) {
      return std::unexpected("frozen component labels must be contiguous positive integers");
    }
  }
  // Labels 1, 1, 2 require sizes 2, 2, 1. The lookup never inserts, because `members` was filled
  // from these same labels.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (sizes[i] != members[labels[i]]) {
      return std::unexpected("frozen component sizes do not match their captured members");
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> calculations_validate(
    std::span<const CalculationMeta> calculations, const DerivedColumnValues& derived) {
  if (calculations.size() > kMaxCalculations) {
    return std::unexpected("at most eight frozen calculations are allowed");
  }
  std::set<std::string_view> seen_ids;
  std::set<DerivedColumnKey> expected_keys;
  for (const CalculationMeta& meta : calculations) {
    if (!calculation_meta_valid(meta)) {
      return std::unexpected("calculation metadata is invalid or unsupported");
    }
    if (!calculation_fields_valid(meta)) {
      return std::unexpected("calculation field definition does not match its algorithm");
    }
    if (!seen_ids.insert(meta.id).second) {
      return std::unexpected("calculation identities must be unique");
    }
    const DerivedColumn* first = nullptr;
    for (const CalculationColumnSpec& spec : calculation_kind_columns(meta.kind)) {
      DerivedColumnKey key{meta.id, std::string(spec.key)};
      const auto found = derived.find(key);
      if (found == derived.end()) return std::unexpected("calculation field values are missing");
      expected_keys.insert(std::move(key));
      const DerivedColumn& column = found->second;
      // The revision is compared as text, so "+5" and "5" differ here although both pass the
      // metadata check.
      if (column.text != meta.input_subset_revision || column.values.size() != meta.node_count) {
        return std::unexpected("calculation field input metadata does not match its frozen values");
      }
      if (first == nullptr) {
        // Comparing with the first column is enough to make all columns of the calculation share
        // one node set. The kind's check depends on it, since it treats equal positions as the
        // same node.
        first = &column;
      } else if (!std::ranges::equal(
                     column.values, first->values, {}, [](const auto& e) { return e.first; },
                     [](const auto& e) { return e.first; })) {
        return std::unexpected(
            "calculation columns must share exactly the same captured node identities");
      }
      for (const auto& entry : column.values) {
        if (!calculation_bounded_value(entry.second)) {
          return std::unexpected(
              "degree and weak-component values must be bounded nonnegative integers");
        }
      }
    }
    // Runs after the column loop, when the columns are known to exist, to match in length and to
    // hold bounded values.
    auto consistent = meta.kind == CalculationKind::Degree
                          ? calculation_degree_consistent(meta, derived)
                          : calculation_components_consistent(meta, derived);
    if (!consistent) return consistent;
  }
  // Also catches a column stored under a listed calculation id but with a name its kind does not
  // define.
  for (const auto& entry : derived) {
    if (!expected_keys.contains(entry.first)) {
      return std::unexpected("derived values have no matching calculation metadata");
    }
  }
  return {};
}

std::vector<std::uint32_t> calculation_column_values(const DerivedColumnValues& derived,
                                                     std::string_view calculation_id,
                                                     std::string_view column) {
  std::vector<std::uint32_t> values;
  const auto found = derived.find(DerivedColumnKey{calculation_id, column});
  if (found == derived.end()) return values;
  values.reserve(found->second.values.size());
  for (const auto& entry : found->second.values) {
    values.push_back(calculation_bounded_value(entry.second).value_or(0));
  }
  return values;
}

}  // namespace tarnel::visual

#pragma once
// The frozen per-node calculations of the shared view (at most eight) and the values of their
// columns. The calculation code creates and recomputes them; the view keeps and copies them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/model/field_ref.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/typed_value.h"

namespace tarnel::visual {

enum class CalculationKind : std::uint8_t { Degree, WeakComponents };

// "degree", "weak-components".
[[nodiscard]] std::string_view calculation_kind_name(CalculationKind kind);

struct CalculationField {
  FieldRef field;
  std::string label;
  // The `TypedValue` type name of the column's values.
  std::string value_type;

  friend bool operator==(const CalculationField&, const CalculationField&) = default;
};

struct CalculationMeta {
  std::string id;
  CalculationKind kind = CalculationKind::Degree;
  RevisionStamp input_stamp;
  // Decimal digits.
  std::string input_subset_revision;
  std::string scope;
  std::uint32_t node_count = 0;
  std::uint32_t edge_count = 0;
  std::vector<CalculationField> fields;
  std::string status;
  double elapsed_ms = 0.0;
  std::string semantics;

  friend bool operator==(const CalculationMeta&, const CalculationMeta&) = default;
};

// One calculated column: the text the calculation code keeps with it and its per-node values
// (engine node index -> value), in ascending node order.
struct DerivedColumn {
  std::string text;
  std::map<std::uint32_t, TypedValue> values;

  friend bool operator==(const DerivedColumn&, const DerivedColumn&) = default;
};

// (calculation id, column name), compared byte by byte.
using DerivedColumnKey = std::pair<std::string, std::string>;

// Every calculated column, in ascending key order.
using DerivedColumnValues = std::map<DerivedColumnKey, DerivedColumn>;

}  // namespace tarnel::visual

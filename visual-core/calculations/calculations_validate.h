#pragma once
// The check that a calculation list and its derived-column store describe exactly what the kernels
// would have produced: metadata of a known shape, the column definitions of the kind, one frozen
// column per definition over one common set of nodes, values within bounds and consistent with
// each other and with the recorded counts, and no column without its calculation. It runs on
// every new or recomputed calculation before it is installed, and on a bookmark's calculations
// before the bookmark is accepted. It only reads; it never repairs.
//
// The checks stop at the first failure, in a fixed order: the list's length; per calculation its
// metadata, field definitions, id uniqueness, columns (presence, provenance and size, node set,
// value range) and the kind's consistency; finally the store's orphan columns.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/calculation.h"

namespace tarnel::visual {

// Every frozen value is at most this (no degree within the input bounds exceeds it).
inline constexpr std::uint32_t kCalculationMaxValue = 40000;

[[nodiscard]] std::expected<void, std::string> calculations_validate(
    std::span<const CalculationMeta> calculations, const DerivedColumnValues& derived);

// The column's values in ascending node order. Only for a store that passed the checks above (the
// column exists and every value is an int64 holding an unsigned 32-bit number); anything else
// reads as 0 or as an empty column.
[[nodiscard]] std::vector<std::uint32_t> calculation_column_values(
    const DerivedColumnValues& derived, std::string_view calculation_id, std::string_view column);

}  // namespace tarnel::visual

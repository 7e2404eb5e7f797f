#pragma once
// The checks a subset filter list must pass before it is stored or evaluated. The first failing
// check, in list order, refuses the whole list with its sentence:
//
//   more than 32 filters                         "at most 32 predicates are allowed"
//   an id empty, over 128 bytes or repeated      "predicate ids must be unique and contain 1–128
//                                                 bytes"
//   a type or relation list over 256 names, or
//   a name over 256 bytes                        "type selections exceed their limit"
//   a property name, calculation id or column
//   empty or over 256 bytes                      "field names must contain 1–256 bytes"
//   over 128 category values, or one that is
//   null, a list or a map                        "category predicates accept at most 128 non-null
//                                                 scalar values"
//   a present bound without a numeric reading    "numeric bounds must be finite numbers or exact
//                                                 integer strings"
//   min greater than max (equal bounds pass)     "numeric minimum exceeds maximum"
//   the list's compact JSON over 65,536 bytes    "serialized value exceeds its 65536 byte limit"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "visual-core/model/core_error.h"
#include "visual-core/model/subset.h"

namespace tarnel::visual {

inline constexpr std::size_t kSubsetMaxFilters = 32;
inline constexpr std::size_t kSubsetMaxIdBytes = 128;
inline constexpr std::size_t kSubsetMaxNames = 256;
inline constexpr std::size_t kSubsetMaxNameBytes = 256;
inline constexpr std::size_t kSubsetMaxFieldNameBytes = 256;
inline constexpr std::size_t kSubsetMaxCategoryValues = 128;
inline constexpr std::uint64_t kSubsetMaxListBytes = 65'536;

inline constexpr std::string_view kSubsetTooManyFilters = "at most 32 predicates are allowed";
inline constexpr std::string_view kSubsetBadId =
    "predicate ids must be unique and contain 1–128 bytes";
inline constexpr std::string_view kSubsetNamesLimit = "type selections exceed their limit";
inline constexpr std::string_view kSubsetFieldNameBytes = "field names must contain 1–256 bytes";
inline constexpr std::string_view kSubsetCategoryValues =
    "category predicates accept at most 128 non-null scalar values";
inline constexpr std::string_view kSubsetNumericBound =
    "numeric bounds must be finite numbers or exact integer strings";
inline constexpr std::string_view kSubsetMinExceedsMax = "numeric minimum exceeds maximum";

// Ok, or the request error of the first failing check.
[[nodiscard]] std::expected<void, CoreError> subset_validate_filters(
    std::span<const SubsetFilter> filters);

}  // namespace tarnel::visual

#pragma once
// The invalid-data errors that the column-store loaders raise, with their fixed texts.

#include <string_view>

#include "engine/base/io_error.h"

namespace tarnel::engine {

// "columns.bin string column '{type}.{column}' is corrupt: {detail} (refusing to load — rebuild the
// graph or restore the file from backup)"
[[nodiscard]] IoError corrupt_string_column_error(std::string_view type_name,
                                                  std::string_view column_name,
                                                  std::string_view detail);
// The corrupt-column text with the detail "{region} region overflows usize".
[[nodiscard]] IoError region_overflow_error(std::string_view type_name,
                                            std::string_view column_name,
                                            std::string_view region_name);
// "{section} section offset overflow"
[[nodiscard]] IoError section_offset_overflow_error(std::string_view section_name);
// "invalid column name: {text}"
[[nodiscard]] IoError invalid_column_name_error(std::string_view text);
// "packed column '{column}' is truncated"
[[nodiscard]] IoError packed_column_truncated_error(std::string_view column_name);
// "invalid type tag: {text}"
[[nodiscard]] IoError invalid_type_tag_error(std::string_view text);

}  // namespace tarnel::engine

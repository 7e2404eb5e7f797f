/*
 * Formats column-loading failures into invalid-data errors that carry the names involved. Each
 * function only returns its `IoError`, leaving the caller to pass it on. The string views are read
 * only during formatting, so they need not outlive the call.
 */
#include "engine/graph/storage/mapped/column_errors.h"

#include <fmt/format.h>

namespace tarnel::engine {

IoError corrupt_string_column_error(std::string_view type_name, std::string_view column_name,
                                    std::string_view detail) {
  return IoError::invalid_data(fmt::format(
      "columns.bin string column '{}.{}' is corrupt: {} (refusing to load \u2014 rebuild the graph "
      "or restore the file from backup)",
      type_name, column_name, detail));
}

IoError region_overflow_error(std::string_view type_name, std::string_view column_name,
                              std::string_view region_name) {
  // The region text is passed on as the detail, so region "data" of column "A.b" reads "'A.b' is
  // corrupt: data region overflows usize", followed by the shared advice to rebuild or restore.
  return corrupt_string_column_error(type_name, column_name,
                                     fmt::format("{} region overflows usize", region_name));
}

IoError section_offset_overflow_error(std::string_view section_name) {
  return IoError::invalid_data(fmt::format("{} section offset overflow", section_name));
}

IoError invalid_column_name_error(std::string_view text) {
  return IoError::invalid_data(fmt::format("invalid column name: {}", text));
}

IoError packed_column_truncated_error(std::string_view column_name) {
  return IoError::invalid_data(fmt::format("packed column '{}' is truncated", column_name));
}

IoError invalid_type_tag_error(std::string_view text) {
  return IoError::invalid_data(fmt::format("invalid type tag: {}", text));
}

}  // namespace tarnel::engine

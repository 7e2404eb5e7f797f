#pragma once
// The pages of a field-detail answer: one page of a text, of a list's items or of a map's
// entries, and the detail that holds the cell and its page. Plain data; field_detail/ fills them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/slice.h"

namespace tarnel::visual {

struct FieldTextPage {
  std::uint32_t offset = 0;
  // The value's byte length in decimal digits.
  std::string total_bytes;
  std::string text;
  std::optional<std::uint32_t> next_offset;

  friend bool operator==(const FieldTextPage&, const FieldTextPage&) = default;
};

struct FieldListPage {
  std::uint32_t offset = 0;
  std::uint32_t total_items = 0;
  std::vector<RecordCell> items;
  std::optional<std::uint32_t> next_offset;

  friend bool operator==(const FieldListPage&, const FieldListPage&) = default;
};

struct FieldMapPage {
  std::uint32_t offset = 0;
  std::uint32_t total_items = 0;
  std::vector<FieldMapEntry> entries;
  std::optional<std::uint32_t> next_offset;

  friend bool operator==(const FieldMapPage&, const FieldMapPage&) = default;
};

using FieldDetailPage = std::variant<FieldTextPage, FieldListPage, FieldMapPage>;

struct FieldDetail {
  RecordCell cell;
  std::optional<FieldDetailPage> page;

  friend bool operator==(const FieldDetail&, const FieldDetail&) = default;
};

}  // namespace tarnel::visual

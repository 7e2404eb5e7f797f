#include "visual-core/field_detail/field_detail_page.h"

#include <algorithm>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "engine/base/utf8.h"
#include "visual-core/protocol/wire_values.h"
#include "visual-core/query_cells/bounded_cell.h"

namespace tarnel::visual {
namespace {

constexpr std::uint64_t kFieldAddressable = std::uint64_t{1} << 32;

// Where the path leads: the value reached, or the cell of a path that leads nowhere.
std::variant<const engine::Value*, RecordCell> field_walk_path(
    const engine::Value& source, std::span<const FieldPathSegment> path) {
  const engine::Value* current = &source;
  for (const FieldPathSegment& segment : path) {
    if (const auto* index = segment.as<FieldPathSegment::Index>();
        index && current->kind() == engine::ValueKind::List) {
      const auto& items = current->as_list();
      if (index->index >= items.size()) return RecordCell::missing();
      current = &items[index->index];
    } else if (const auto* key = segment.as<FieldPathSegment::Key>();
               key && current->kind() == engine::ValueKind::Map) {
      current = engine::prop_map_lookup(current->as_map(), key->key);
      if (!current) return RecordCell::missing();
    } else {
      return RecordCell::unavailable(std::string(kFieldPathMismatchReason));
    }
  }
  return current;
}

std::expected<FieldTextPage, std::string> field_text_page(std::string_view text,
                                                          std::uint32_t offset) {
  if (text.size() >= kFieldAddressable) return std::unexpected(std::string(kFieldPageRangeReason));
  if (offset > text.size() || !engine::is_utf8_char_boundary(text, offset)) {
    return std::unexpected(std::string(kFieldTextBoundaryReason));
  }
  std::size_t end = std::min<std::size_t>(text.size(), std::size_t{offset} + kFieldTextPageBytes);
  while (end > offset && !engine::is_utf8_char_boundary(text, end)) --end;
  FieldTextPage page;
  page.offset = offset;
  page.total_bytes = std::to_string(text.size());
  page.text = std::string(text.substr(offset, end - offset));
  if (end < text.size()) page.next_offset = static_cast<std::uint32_t>(end);
  return page;
}

// The bytes of one page element's JSON plus its separator, within what is left; none past it.
template <class Write>
std::optional<std::uint64_t> field_element_cost(std::uint64_t left, Write&& write) {
  if (left == 0) return std::nullopt;
  const auto size = engine::json::measure_json(left - 1, std::forward<Write>(write));
  if (!size) return std::nullopt;
  return *size + 1;
}

std::optional<std::uint32_t> field_next_offset(std::uint32_t offset, std::size_t taken,
                                               std::uint32_t total) {
  if (taken == 0 || offset + taken >= total) return std::nullopt;
  return static_cast<std::uint32_t>(offset + taken);
}

FieldListPage field_list_page(const std::vector<engine::Value>& items, std::uint32_t offset,
                              std::uint32_t per_page) {
  FieldListPage page;
  page.offset = offset;
  page.total_items = static_cast<std::uint32_t>(items.size());
  std::uint64_t left = kFieldPageItemBytes;
  for (std::size_t i = offset; i < items.size() && page.items.size() < per_page; ++i) {
    RecordCell cell = cell_from_value(items[i]);
    const auto cost = field_element_cost(
        left, [&](engine::json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
    if (!cost) break;
    left -= *cost;
    page.items.push_back(std::move(cell));
  }
  page.next_offset = field_next_offset(offset, page.items.size(), page.total_items);
  return page;
}

std::expected<FieldMapPage, std::string> field_map_page(const engine::PropMap& map,
                                                        std::uint32_t offset,
                                                        std::uint32_t per_page) {
  const auto entries = map.entries();
  FieldMapPage page;
  page.offset = offset;
  page.total_items = static_cast<std::uint32_t>(entries.size());
  std::uint64_t left = kFieldPageItemBytes;
  for (std::size_t i = offset; i < entries.size() && page.entries.size() < per_page; ++i) {
    const engine::PropEntry& entry = entries[i];
    if (entry.name.size() > kFieldMapKeyBytes) {
      return std::unexpected(std::string(kFieldMapKeyReason));
    }
    FieldMapEntry element{entry.name, cell_from_value(entry.value)};
    const auto cost =
        field_element_cost(left, [&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
          TARNEL_TRY_VOID(w.begin_object());
          TARNEL_TRY_VOID(w.field_string("key", element.key));
          TARNEL_TRY_VOID(wire_write_field_cell(w, element.cell));
          return w.end_object();
        });
    if (!cost) break;
    left -= *cost;
    page.entries.push_back(std::move(element));
  }
  page.next_offset = field_next_offset(offset, page.entries.size(), page.total_items);
  return page;
}

}  // namespace

std::expected<FieldDetail, std::string> field_detail_page(const engine::Value& source,
                                                          std::span<const FieldPathSegment> path,
                                                          std::uint32_t offset,
                                                          std::optional<std::uint32_t> limit) {
  auto reached = field_walk_path(source, path);
  if (auto* cell = std::get_if<RecordCell>(&reached)) return FieldDetail{std::move(*cell), {}};
  const engine::Value& value = *std::get<const engine::Value*>(reached);

  FieldDetail detail{cell_from_value(value), std::nullopt};
  const std::uint32_t per_page = limit ? std::min(*limit, kFieldPageItems) : kFieldPageDefaultItems;
  switch (value.kind()) {
    case engine::ValueKind::String: {
      auto page = field_text_page(value.as_string(), offset);
      if (!page) return std::unexpected(std::move(page).error());
      detail.page = std::move(*page);
      break;
    }
    case engine::ValueKind::List:
      if (value.as_list().size() >= kFieldAddressable) {
        return std::unexpected(std::string(kFieldPageRangeReason));
      }
      detail.page = field_list_page(value.as_list(), offset, per_page);
      break;
    case engine::ValueKind::Map: {
      if (value.as_map().size() >= kFieldAddressable) {
        return std::unexpected(std::string(kFieldPageRangeReason));
      }
      auto page = field_map_page(value.as_map(), offset, per_page);
      if (!page) return std::unexpected(std::move(page).error());
      detail.page = std::move(*page);
      break;
    }
    default:
      break;
  }
  return detail;
}

}  // namespace tarnel::visual

#pragma once
// Field detail: a value shown in full, page by page. A path of map keys and list indexes leads from
// a field's source value to the value shown; its cell is given together with one page of it: a
// slice of at most 32,768 bytes of a text (ending on a character boundary, its offsets in bytes),
// or of a list's items or a map's entries in key order (at most the request's limit below 128, else
// 128, 100 when absent; and no more than 196,608 bytes of their cells' JSON, one byte more for each
// separator). Each page says where the next one starts, or null at the end.
//
// A path that leads nowhere is no failure: an index past a list's end or a key a map lacks gives a
// missing cell, a step that does not fit the value's container (a key at a list, an index at a map,
// any step into a value that is neither) an unavailable cell; neither has a page.
//
// Pure functions; any thread may call them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"
#include "visual-core/model/field_detail.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/slice.h"

namespace tarnel::visual {

inline constexpr std::uint32_t kFieldTextPageBytes = 32'768;
inline constexpr std::uint32_t kFieldPageItems = 128;
inline constexpr std::uint32_t kFieldPageDefaultItems = 100;
inline constexpr std::uint64_t kFieldPageItemBytes = 196'608;
inline constexpr std::size_t kFieldMapKeyBytes = 4096;

inline constexpr std::string_view kFieldPathMismatchReason =
    "field path does not match this value's container type";
inline constexpr std::string_view kFieldTextBoundaryReason =
    "text page offset must be a UTF-8 byte boundary within the value";
inline constexpr std::string_view kFieldPageRangeReason =
    "value exceeds the addressable field page range";
inline constexpr std::string_view kFieldMapKeyReason =
    "map key exceeds 4096 byte addressable limit";

// The cell and page of the value `path` leads to from `source`, the page starting at `offset`.
// Fails with one of the three texts above (boundary, range, map key).
[[nodiscard]] std::expected<FieldDetail, std::string> field_detail_page(
    const engine::Value& source, std::span<const FieldPathSegment> path, std::uint32_t offset,
    std::optional<std::uint32_t> limit);

}  // namespace tarnel::visual

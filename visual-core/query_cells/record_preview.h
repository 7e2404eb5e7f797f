#pragma once
// Record previews: how a query result value that may hold whole graph entities (nodes,
// relationships, paths) becomes a bounded cell.
//
// `preview_check` estimates, without building anything, whether a value's preview fits one budget
// of 4096 units shared by everything inside it, at most 64 entries per collection (labels,
// properties, list items, map entries, path entities) and a depth of 8, and names the first limit
// the value breaks. Units: 32 for every value looked at; a further 96 for a node and 128 for a
// relationship (a path's nodes and relationships cost 96 and 128 alone); a text (string value,
// label, relationship type, map key or property name) its escaped length plus 2, where a quotation
// mark or backslash counts 2, a byte below 0x20 counts 6 and any other byte 1.
//
// A value that fails gets a `preview_pair`: a truncated cell (or an unavailable one for a
// non-finite number) and, as its data entry, that cell's own JSON object. A value that fits is
// shown through `preview_value`, which rewrites graph entities into plain maps so that the bounded
// cell conversion, which refuses graph references, can show them:
//   node          {"id": unique id, "labels": [texts], "properties": {previews}}
//   relationship  {"end", "id", "properties", "start", "type"}
//   path          {"nodes": [node maps], "relationships": [relationship maps]}
// Lists and maps keep their shape with every element rewritten; a node reference becomes its
// unique id; every other value stays as it is.
//
// Pure functions; they may run on any thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "engine/datatypes/value.h"
#include "visual-core/model/record_cell.h"

namespace tarnel::visual {

// The budget of one result value's preview, in units.
inline constexpr std::uint32_t kPreviewBudget = 4096;

inline constexpr std::string_view kPreviewDepthReason = "cell exceeds depth 8";
inline constexpr std::string_view kPreviewBudgetReason = "cell exceeds 4096 byte preview budget";
inline constexpr std::string_view kPreviewNonFiniteReason = "non-finite value";
inline constexpr std::string_view kPreviewLabelsReason = "node exceeds 64 preview labels";
inline constexpr std::string_view kPreviewPathReason = "path exceeds 64 preview entities";
inline constexpr std::string_view kPreviewCollectionReason =
    "collection exceeds 64 preview entries";
inline constexpr std::string_view kPreviewFieldsReason = "record exceeds 64 preview fields";

// None when the preview of `value`, looked at `depth` levels below its result value (0 for the
// result value itself), fits in what is left of `budget`; else the reason of the first limit it
// breaks. The units of what fitted are taken from `budget`; after a failure it is of no further
// use.
[[nodiscard]] std::optional<std::string_view> preview_check(const engine::Value& value,
                                                            std::uint32_t depth,
                                                            std::uint32_t& budget);

// A failed value's cell and its data entry (the cell as a JSON object, keys in byte order).
struct PreviewPair {
  engine::json::Value data;
  RecordCell cell;
};

// The pair of a value whose preview failed with `reason`: unavailable for "non-finite value",
// otherwise truncated with a preview by kind (a string's first 256 characters; "node record;
// inspect source fields through its row reference", "relationship record" or "path record" for
// graph entities; "{n} items" for a list, "{n} fields" for a map; else "value omitted").
[[nodiscard]] PreviewPair preview_pair(const engine::Value& value, std::string_view reason);

// The value with every graph entity rewritten as a plain map. Requires: `value` passed
// `preview_check` (which bounds the depth this walks).
[[nodiscard]] engine::Value preview_value(const engine::Value& value);

}  // namespace tarnel::visual

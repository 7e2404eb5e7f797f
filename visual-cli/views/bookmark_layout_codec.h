#pragma once
// A stored bookmark's references, focus and layout, read from the value tree the saved-view store
// keeps each bookmark as.
//
//   BookmarkReference   tagged by "kind": "member" {member: u32} | "type" {name: string}
//   BookmarkFocus       tagged by "kind": "fit" {} | "references" {references: [BookmarkReference]}
//   BookmarkLayout      {kernel_requested: kernel, kernel_chosen: kernel,
//                        seed: BookmarkReference or null, positions: [BookmarkPosition]}
//   BookmarkPosition    {reference: BookmarkReference, x: f32, y: f32}
//
// A reference or focus is an object with "kind" anywhere among its keys, or an array [kind,
// fields...]; the kind must be a string naming a variant ("unknown variant `x`, expected `member`
// or `type`"), none is "missing field `kind`", any other value "invalid type: {found}, expected
// internally tagged enum BookmarkReference" (BookmarkFocus). The variant's one field is read from
// the buffered rest: required, every other key refused ("unknown field `name`, expected
// `member`"), an array without it "invalid length 0, expected struct variant
// BookmarkReference::Member with 1 element", one with more "invalid length 2, expected 1 element in
// sequence". A "fit" focus ignores the other keys of its object and refuses further array elements
// ("invalid length 1, expected 0 elements in sequence"); a null focus is none.
//
// The layout and its positions are records read from the tree itself: keys in ascending byte
// order, undeclared ones refused ("unknown field `z`, expected one of `reference`, `x`, `y`"),
// every key required ("seed" may be null), the first missing one reported after all present ones;
// arrays of exactly their fields ("invalid length 3, expected struct BookmarkLayout with 4
// elements", "invalid length 5, expected fewer elements in array"). A kernel is one of "auto",
// "radial", "islands", "force", "geo", "simulation", or a one-key object of that name whose value
// is null. A coordinate is any JSON number rounded once to the nearest 32-bit float, infinite
// beyond its range ("invalid type: null, expected f32").
//
// Writing is the bookmark's one stored serialization (wire_bookmark.h): a reference reads
// {"kind","member"} or {"kind","name"}, the layout {"kernel_chosen","kernel_requested","positions",
// "seed"}, a position {"reference","x","y"}; a non-finite coordinate is written null, which this
// reader refuses.

#include <optional>
#include <vector>

#include "engine/base/json/source.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/bookmark_layout.h"
#include "visual-core/model/bookmark_reference.h"

namespace tarnel::server {

[[nodiscard]] const engine::json::TaggedUnion<visual::BookmarkReference>&
bookmark_reference_union();
[[nodiscard]] const engine::json::TaggedUnion<visual::BookmarkFocus>& bookmark_focus_union();
[[nodiscard]] const engine::json::Record<visual::BookmarkPosition>& bookmark_position_record();
[[nodiscard]] const engine::json::Record<visual::BookmarkLayout>& bookmark_layout_record();

// The next value of any source.
[[nodiscard]] engine::json::DecodeResult<visual::BookmarkReference> read_bookmark_reference(
    engine::json::Source& source);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkReference>>
read_bookmark_reference_list(engine::json::Source& source);
// Null is no focus.
[[nodiscard]] engine::json::DecodeResult<std::optional<visual::BookmarkFocus>> read_bookmark_focus(
    engine::json::Source& source);
[[nodiscard]] engine::json::DecodeResult<visual::LayoutKernel> read_layout_kernel(
    engine::json::Source& source);

[[nodiscard]] engine::json::DecodeResult<visual::BookmarkReference>
deserialize_bookmark_reference_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkReference>>
deserialize_bookmark_reference_list_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::optional<visual::BookmarkFocus>>
deserialize_bookmark_focus_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::BookmarkLayout>
deserialize_bookmark_layout_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::LayoutKernel> deserialize_layout_kernel_from_value(
    const engine::json::Value& value);

[[nodiscard]] engine::json::Value serialize_bookmark_reference_to_value(
    const visual::BookmarkReference& reference);

}  // namespace tarnel::server

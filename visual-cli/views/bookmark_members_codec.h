#pragma once
// A stored bookmark's members and relations, read from and written to the value tree the
// saved-view store keeps each bookmark as.
//
//   BookmarkMember     tagged by "kind": "key" {node_type: string, key: TypedValue}
//                                       | "handle" {handle: NodeHandle}
//   BookmarkRelation   {edge_id: u32, source_member: u32, target_member: u32, name: string,
//                       attributes_sha256: string}
//
// A member is an object with "kind" anywhere among its keys, or an array [kind, fields...]. The
// kind must be a string ("invalid type: integer `1`, expected variant identifier"), naming a
// variant ("unknown variant `Key`, expected `key` or `handle`"); none is "missing field `kind`";
// any other value is "invalid type: {found}, expected internally tagged enum BookmarkMember". The
// variant's fields are read from the buffered rest of the tree: keys in ascending byte order, the
// first faulty one reported, then the first missing one in declaration order; undeclared keys are
// refused ("unknown field `slot`, expected `node_type` or `key`", "... expected `handle`"); an
// array too short is "invalid length 1, expected struct variant BookmarkMember::Key with 2
// elements", too long "invalid length 3, expected 2 elements in sequence". The key is read by the
// buffered typed-value reader, the handle by the buffered node-handle reader, with their texts.
//
// A relation is read from the tree itself: an object whose keys are examined in ascending byte
// order (undeclared ones refused with "unknown field `color`, expected one of `edge_id`,
// `source_member`, `target_member`, `name`, `attributes_sha256`"), the first missing one reported
// after all present ones; or an array of exactly five values ("invalid length 4, expected struct
// BookmarkRelation with 5 elements", "invalid length 6, expected fewer elements in array"). Both
// lists must be arrays ("invalid type: null, expected a sequence"); the first failing element ends
// the read. Only form and types are checked: indices and bounds are the bookmark validation's.
//
// The writers are the bookmark's one stored serialization (wire_bookmark.h, wire_references.h) as
// value trees, so a member reads "handle", "kind" or "key", "kind", "node_type", and a relation
// "attributes_sha256", "edge_id", "name", "source_member", "target_member".

#include <span>
#include <vector>

#include "engine/base/json/source.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/bookmark_reference.h"

namespace tarnel::server {

[[nodiscard]] const engine::json::TaggedUnion<visual::BookmarkMember>& bookmark_member_union();
[[nodiscard]] const engine::json::Record<visual::BookmarkRelation>& bookmark_relation_record();

// The next value of any source as one member.
[[nodiscard]] engine::json::DecodeResult<visual::BookmarkMember> read_bookmark_member(
    engine::json::Source& source);

[[nodiscard]] engine::json::DecodeResult<visual::BookmarkMember>
deserialize_bookmark_member_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkMember>>
deserialize_bookmark_members_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkRelation>>
deserialize_bookmark_relations_from_value(const engine::json::Value& value);

[[nodiscard]] engine::json::Value serialize_bookmark_member_to_value(
    const visual::BookmarkMember& member);
// Sets the bookmark object's "relations" to one object per relation, in list order.
void serialize_bookmark_relations_to_value(engine::json::Object& bookmark,
                                           std::span<const visual::BookmarkRelation> relations);

}  // namespace tarnel::server

/*
 * Converts a bookmark's members and relations between value trees and model types. A member is a
 * tagged choice between a typed key and a node handle, while a relation is a flat record whose
 * fields are all required. The member reader is shared beyond this code: the bookmark record uses
 * it for its member list, and derived value pairs decode their first element with it, so its
 * accepted form must suit both. Writing is left to the wire serializers, which build the tree.
 */
#include "visual-cli/views/bookmark_members_codec.h"

#include <utility>

#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/typed_value_reader.h"
#include "visual-core/protocol/wire_bookmark.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::server {

namespace json = engine::json;
using visual::BookmarkMember;
using visual::BookmarkRelation;

// A member read by key needs both "node_type" and "key", and one read by handle needs only
// "handle". Since each variant denies unknown fields, an object mixing the two, such as a "handle"
// member that also carries "node_type", is refused rather than partly ignored.
const json::TaggedUnion<BookmarkMember>& bookmark_member_union() {
  using Key = BookmarkMember::Key;
  using Handle = BookmarkMember::Handle;
  static const auto tagged =
      json::TaggedUnion<BookmarkMember>("BookmarkMember", "kind")
          .variant("key",
                   json::Record<Key>::variant("BookmarkMember", "Key")
                       .required("node_type", &Key::node_type)
                       .required("key", &Key::key)
                       .deny_unknown_fields(),
                   [](Key&& key) { return BookmarkMember{std::move(key)}; })
          .variant(
              "handle",
              json::Record<Handle>::variant("BookmarkMember", "Handle")
                  .custom("handle", json::Presence::Required, &Handle::handle, read_node_handle)
                  .deny_unknown_fields(),
              [](Handle&& handle) { return BookmarkMember{std::move(handle)}; });
  return tagged;
}

// Each relation is decoded on its own: nothing here compares its ends with the member list or its
// digest with the attributes.
const json::Record<BookmarkRelation>& bookmark_relation_record() {
  static const auto record =
      json::Record<BookmarkRelation>("BookmarkRelation")
          .required("edge_id", &BookmarkRelation::edge_id)
          .required("source_member", &BookmarkRelation::source_member)
          .required("target_member", &BookmarkRelation::target_member)
          .required("name", &BookmarkRelation::name)
          .required("attributes_sha256", &BookmarkRelation::attributes_sha256)
          .deny_unknown_fields();
  return record;
}

json::DecodeResult<BookmarkMember> read_bookmark_member(json::Source& source) {
  return bookmark_member_union().decode(source);
}

json::DecodeResult<BookmarkMember> deserialize_bookmark_member_from_value(
    const json::Value& value) {
  return read_tree(value, read_bookmark_member);
}

json::DecodeResult<std::vector<BookmarkMember>> deserialize_bookmark_members_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) { return read_list(s, read_bookmark_member); });
}

json::DecodeResult<std::vector<BookmarkRelation>> deserialize_bookmark_relations_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) {
    return read_list(s, [](json::Source& one) { return bookmark_relation_record().decode(one); });
  });
}

json::Value serialize_bookmark_member_to_value(const BookmarkMember& member) {
  return visual::wire_tree(
      [&](json::JsonWriter& w) { return visual::wire_write_bookmark_member(w, member); });
}

// Unlike the member writer, this one stores its result in the caller's object under "relations",
// the same key bookmark_record reads. An empty span still inserts the key, which matters because
// the record requires it.
void serialize_bookmark_relations_to_value(json::Object& bookmark,
                                           std::span<const BookmarkRelation> relations) {
  bookmark.insert("relations", visual::wire_tree([&](json::JsonWriter& w) {
                    return visual::wire_write_bookmark_relations(w, relations);
                  }));
}

}  // namespace tarnel::server

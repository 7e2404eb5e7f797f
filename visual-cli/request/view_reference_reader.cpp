#include "visual-cli/request/view_reference_reader.h"

#include <algorithm>

#include "engine/base/debug_text.h"
#include "engine/base/json/content_source.h"
#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::TaggedUnion<visual::ViewReference>& view_reference_union() {
  using visual::ViewReference;
  static const auto tagged =
      json::TaggedUnion<ViewReference>("ViewReference", "kind")
          .variant("node",
                   json::Record<ViewReference::Node>::variant("ViewReference", "Node")
                       .custom("handle", json::Presence::Required, &ViewReference::Node::handle,
                               read_node_handle),
                   [](ViewReference::Node&& node) { return ViewReference{std::move(node)}; })
          .variant("type",
                   json::Record<ViewReference::Type>::variant("ViewReference", "Type")
                       .required("name", &ViewReference::Type::name),
                   [](ViewReference::Type&& type) { return ViewReference{std::move(type)}; });
  return tagged;
}

json::DecodeResult<std::vector<visual::ViewReference>> read_view_reference_list(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return view_reference_union().decode(s); });
}

const json::TaggedUnion<visual::BookmarkFocusRequest>& bookmark_focus_request_union() {
  using visual::BookmarkFocusRequest;
  // Fit is read as a record without fields, so that its array form refuses surplus elements.
  static const auto tagged =
      json::TaggedUnion<BookmarkFocusRequest>("BookmarkFocusRequest", "kind")
          .variant("fit",
                   json::Record<BookmarkFocusRequest::Fit>::variant("BookmarkFocusRequest", "Fit"),
                   [](BookmarkFocusRequest::Fit&&) { return BookmarkFocusRequest::fit(); })
          .variant(
              "references",
              json::Record<BookmarkFocusRequest::References>::variant("BookmarkFocusRequest",
                                                                      "References")
                  .custom("references", json::Presence::Required,
                          &BookmarkFocusRequest::References::references, read_view_reference_list),
              [](BookmarkFocusRequest::References&& references) {
                return BookmarkFocusRequest{std::move(references)};
              });
  return tagged;
}

json::DecodeResult<std::vector<visual::ViewReference>> deserialize_view_reference_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_view_reference_list(source);
}

json::DecodeResult<visual::BookmarkFocusRequest> deserialize_bookmark_focus_request_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return bookmark_focus_request_union().decode(source);
}

namespace {

json::DecodeResult<std::size_t> view_reference_tag_index(const std::vector<std::string>& names,
                                                         std::string_view bytes) {
  const auto it = std::find(names.begin(), names.end(), bytes);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  return std::unexpected(json::unknown_variant(engine::lossy_utf8(bytes), names));
}

}  // namespace

json::DecodeResult<std::size_t> visit_view_reference_kind_variant_bytes(std::string_view bytes) {
  return view_reference_tag_index(view_reference_union().names(), bytes);
}

json::DecodeResult<std::size_t> visit_bookmark_focus_kind_variant_bytes(std::string_view bytes) {
  return view_reference_tag_index(bookmark_focus_request_union().names(), bytes);
}

}  // namespace tarnel::server

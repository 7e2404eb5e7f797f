#include "visual-cli/mcp/view_reference_arg.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::TaggedUnion<ViewReferenceArg>& view_reference_arg_union() {
  static const auto tagged =
      json::TaggedUnion<ViewReferenceArg>("ViewReferenceArg", "kind")
          .variant("node",
                   json::Record<ViewReferenceArg::Node>::variant("ViewReferenceArg", "Node")
                       .custom("handle", json::Presence::Required, &ViewReferenceArg::Node::handle,
                               read_handle_arg),
                   [](ViewReferenceArg::Node&& node) { return ViewReferenceArg{std::move(node)}; })
          .variant("type",
                   json::Record<ViewReferenceArg::Type>::variant("ViewReferenceArg", "Type")
                       .required("name", &ViewReferenceArg::Type::name),
                   [](ViewReferenceArg::Type&& type) { return ViewReferenceArg{std::move(type)}; });
  return tagged;
}

namespace {

json::DecodeResult<std::vector<ViewReferenceArg>> read_view_reference_arg_list(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return view_reference_arg_union().decode(s); });
}

}  // namespace

const json::TaggedUnion<BookmarkFocusArg>& bookmark_focus_arg_union() {
  // Fit is read as a record without fields, so that its array form refuses surplus elements.
  static const auto tagged =
      json::TaggedUnion<BookmarkFocusArg>("BookmarkFocusArg", "kind")
          .variant("fit", json::Record<BookmarkFocusArg::Fit>::variant("BookmarkFocusArg", "Fit"),
                   [](BookmarkFocusArg::Fit&& fit) { return BookmarkFocusArg{fit}; })
          .variant(
              "references",
              json::Record<BookmarkFocusArg::References>::variant("BookmarkFocusArg", "References")
                  .custom("references", json::Presence::Required,
                          &BookmarkFocusArg::References::references, read_view_reference_arg_list),
              [](BookmarkFocusArg::References&& references) {
                return BookmarkFocusArg{std::move(references)};
              });
  return tagged;
}

json::DecodeResult<std::vector<ViewReferenceArg>> deserialize_view_reference_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_view_reference_arg_list(source);
}

json::DecodeResult<BookmarkFocusArg> deserialize_bookmark_focus_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return bookmark_focus_arg_union().decode(source);
}

}  // namespace tarnel::server

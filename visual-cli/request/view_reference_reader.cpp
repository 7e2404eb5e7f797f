/*
 * Decodes view references and bookmark focuses through two tagged unions, each built on first use
 * and then shared by later calls. The focus union reads its list with read_view_reference_list,
 * which decodes each element through the view-reference union. The content functions run the same
 * readers over buffered content, and the visit functions turn a kind name into its variant index.
 */
#include "visual-cli/request/view_reference_reader.h"

#include <algorithm>

#include "engine/base/debug_text.h"
#include "visual-cli/request/node_handle_reader.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::TaggedUnion<visual::ViewReference>& view_reference_union() {
  // Initialised once, even when several threads arrive together, so the returned reference stays
  // valid for later callers.
  static const auto tagged =
      view_reference_union_named<visual::ViewReference>("ViewReference", read_node_handle);
  return tagged;
}

json::DecodeResult<std::vector<visual::ViewReference>> read_view_reference_list(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return view_reference_union().decode(s); });
}

const json::TaggedUnion<visual::BookmarkFocusRequest>& bookmark_focus_request_union() {
  static const auto tagged = bookmark_focus_union_named<visual::BookmarkFocusRequest>(
      "BookmarkFocusRequest", read_view_reference_list);
  return tagged;
}

json::DecodeResult<std::vector<visual::ViewReference>> deserialize_view_reference_from_content(
    const json::Content& content) {
  return read_content(content, read_view_reference_list);
}

json::DecodeResult<visual::BookmarkFocusRequest> deserialize_bookmark_focus_request_from_content(
    const json::Content& content) {
  return read_content(content,
                      [](json::Source& s) { return bookmark_focus_request_union().decode(s); });
}

namespace {

json::DecodeResult<std::size_t> view_reference_tag_index(const std::vector<std::string>& names,
                                                         std::string_view bytes) {
  // The position found is the index: with names {"node", "type"}, "type" is at begin + 1 and gives
  // 1.
  const auto it = std::find(names.begin(), names.end(), bytes);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  // The bytes may be invalid UTF-8, so they are made printable only for the message, after the
  // exact comparison.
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

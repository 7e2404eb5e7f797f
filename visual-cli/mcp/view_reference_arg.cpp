/*
 * Builds the two decoders for the agent's view references and bookmark focus, and layers the
 * readers on them. The focus decoder reads its references through the list reader, which decodes
 * each element with the reference decoder, so a reference is decoded alike inside a focus and in a
 * plain selection.
 */
#include "visual-cli/mcp/view_reference_arg.h"

#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/view_reference_reader.h"

namespace tarnel::server {

const json::TaggedUnion<ViewReferenceArg>& view_reference_arg_union() {
  // Built once, on the first call, which C++ makes thread-safe; later calls return the same
  // object.
  static const auto tagged =
      view_reference_union_named<ViewReferenceArg>("ViewReferenceArg", read_handle_arg);
  return tagged;
}

json::DecodeResult<std::vector<ViewReferenceArg>> read_view_reference_arg_list(
    json::Source& source) {
  return read_list(source, [](json::Source& s) { return view_reference_arg_union().decode(s); });
}

const json::TaggedUnion<BookmarkFocusArg>& bookmark_focus_arg_union() {
  static const auto tagged = bookmark_focus_union_named<BookmarkFocusArg>(
      "BookmarkFocusArg", read_view_reference_arg_list);
  return tagged;
}

json::DecodeResult<std::vector<ViewReferenceArg>> deserialize_view_reference_arg_from_content(
    const json::Content& content) {
  return read_content(content, read_view_reference_arg_list);
}

json::DecodeResult<BookmarkFocusArg> deserialize_bookmark_focus_arg_from_content(
    const json::Content& content) {
  return read_content(content,
                      [](json::Source& s) { return bookmark_focus_arg_union().decode(s); });
}

}  // namespace tarnel::server

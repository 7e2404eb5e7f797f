/*
 * Converts the agent's arguments to viewer records and, one step further, to JSON values. The
 * value forms go through the record conversion first and leave the writing to the viewer's
 * serializers, so no key name is spelled out here. A change to a record conversion therefore shows
 * up in both forms.
 */
#include "visual-cli/mcp/view_reference_arg_value.h"

#include <utility>

#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::server {

visual::NodeHandle node_handle_from_arg(const HandleArg& handle) {
  return visual::NodeHandle{handle.generation, handle.node_id};
}

visual::ViewReference view_reference_from_arg(const ViewReferenceArg& reference) {
  if (const auto* node = std::get_if<ViewReferenceArg::Node>(&reference.target)) {
    return visual::ViewReference::node(node_handle_from_arg(node->handle));
  }
  // The variant has two alternatives, so what is not a Node must be a Type; with a third, std::get
  // would throw here.
  return visual::ViewReference::type(std::get<ViewReferenceArg::Type>(reference.target).name);
}

namespace {

std::vector<visual::ViewReference> view_reference_args_as_records(
    std::span<const ViewReferenceArg> references) {
  std::vector<visual::ViewReference> list;
  list.reserve(references.size());
  for (const ViewReferenceArg& reference : references) {
    list.push_back(view_reference_from_arg(reference));
  }
  return list;
}

}  // namespace

visual::BookmarkFocusRequest bookmark_focus_from_arg(const BookmarkFocusArg& focus) {
  // A references focus with an empty list stays a references focus; it does not turn into a fit.
  if (const auto* references = std::get_if<BookmarkFocusArg::References>(&focus.focus)) {
    return visual::BookmarkFocusRequest::references(
        view_reference_args_as_records(references->references));
  }
  return visual::BookmarkFocusRequest::fit();
}

visual::SaveView save_view_from_args(const SaveViewArgs& args) {
  visual::SaveView view;
  // An absent argument leaves the record's default in place, while a present but empty list is
  // still assigned.
  if (args.selected) view.selected = view_reference_args_as_records(*args.selected);
  if (args.focus) view.focus = bookmark_focus_from_arg(*args.focus);
  return view;
}

json::Value serialize_handle_arg_to_value(const HandleArg& handle) {
  return visual::serialize_node_handle_to_value(node_handle_from_arg(handle));
}

json::Value serialize_view_reference_args_to_value(std::span<const ViewReferenceArg> references) {
  return visual::serialize_view_references_to_value(view_reference_args_as_records(references));
}

json::Value serialize_optional_view_reference_args_to_value(
    const std::optional<std::vector<ViewReferenceArg>>& references) {
  return references ? serialize_view_reference_args_to_value(*references) : json::Value();
}

json::Value serialize_optional_bookmark_focus_arg_to_value(
    const std::optional<BookmarkFocusArg>& focus) {
  if (!focus) return json::Value();
  return visual::serialize_optional_bookmark_focus_to_value(bookmark_focus_from_arg(*focus));
}

}  // namespace tarnel::server

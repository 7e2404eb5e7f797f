#pragma once
// The view references and bookmark focus of the agent tool `save_view`: twins of `ViewReference`
// and `BookmarkFocusRequest` read by their declarations (request/view_reference_reader.h), with
// `HandleArg` for a node's handle and their own names in the texts ("internally tagged enum
// ViewReferenceArg", "struct variant ViewReferenceArg::Node with 1 element", "internally tagged
// enum BookmarkFocusArg", "struct variant BookmarkFocusArg::References with 1 element").

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "visual-cli/mcp/handle_arg.h"

namespace tarnel::server {

namespace json = engine::json;

struct ViewReferenceArg {
  struct Node {
    HandleArg handle;
    friend bool operator==(const Node&, const Node&) = default;
  };
  struct Type {
    std::string name;
    friend bool operator==(const Type&, const Type&) = default;
  };

  std::variant<Node, Type> target = Type{};

  friend bool operator==(const ViewReferenceArg&, const ViewReferenceArg&) = default;
};

struct BookmarkFocusArg {
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct References {
    std::vector<ViewReferenceArg> references;
    friend bool operator==(const References&, const References&) = default;
  };

  std::variant<Fit, References> focus = Fit{};

  friend bool operator==(const BookmarkFocusArg&, const BookmarkFocusArg&) = default;
};

[[nodiscard]] const json::TaggedUnion<ViewReferenceArg>& view_reference_arg_union();
[[nodiscard]] const json::TaggedUnion<BookmarkFocusArg>& bookmark_focus_arg_union();

// The next value of any input kind: a JSON array of view references.
[[nodiscard]] json::DecodeResult<std::vector<ViewReferenceArg>> read_view_reference_arg_list(
    json::Source& source);

// A JSON array of view references ("invalid type: {found}, expected a sequence" otherwise).
[[nodiscard]] json::DecodeResult<std::vector<ViewReferenceArg>>
deserialize_view_reference_arg_from_content(const json::Content& content);
[[nodiscard]] json::DecodeResult<BookmarkFocusArg> deserialize_bookmark_focus_arg_from_content(
    const json::Content& content);

}  // namespace tarnel::server

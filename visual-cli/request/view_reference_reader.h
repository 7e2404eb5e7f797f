#pragma once
// Reading view references and the bookmark focus of a save-view request, both tagged by "kind":
//
//   ViewReference          "node" {handle: NodeHandle} | "type" {name: string}
//   BookmarkFocusRequest   "fit" {} | "references" {references: list of ViewReference}
//
// A value is an object with "kind" anywhere among its keys, or an array whose first element is the
// kind followed by the variant's fields. The kind is a name, or in buffered content the variant's
// index 0 or 1 ("invalid value: integer `2`, expected variant index 0 <= i < 2"); anything else is
// "invalid type: {found}, expected variant identifier"; an unknown name is "unknown variant `x`,
// expected `node` or `type`" (`fit` or `references`). A second "kind" is "duplicate field `kind`",
// none is "missing field `kind`", and a value neither object nor array is "invalid type: {found},
// expected internally tagged enum ViewReference" (BookmarkFocusRequest). Keys other than the
// variant's field are skipped; an array form without the field is "invalid length 0, expected
// struct variant ViewReference::Node with 1 element", one with surplus elements "invalid length
// {n}, expected 1 element in sequence" ("0 elements" for fit).
//
// The readers check shapes only: whether a handle or a type name means anything is the save-view
// operation's to judge.
//
// The agent tools' twins `ViewReferenceArg` and `BookmarkFocusArg` (mcp/view_reference_arg.h) are
// read by the declarations below under their own names, which are all that differs in their
// texts.

#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace json = engine::json;

// ---- declarations shared with the tool-argument twins ----------------------------------------

// A view-reference union over `V` (variants `V::Node` {handle}, `V::Type` {name}) named `name`, its
// handles read by `read_handle`.
template <class V, class ReadHandle>
[[nodiscard]] json::TaggedUnion<V> view_reference_union_named(std::string_view name,
                                                              ReadHandle read_handle) {
  using Node = typename V::Node;
  using Type = typename V::Type;
  return json::TaggedUnion<V>(name, "kind")
      .variant("node",
               json::Record<Node>::variant(name, "Node")
                   .custom("handle", json::Presence::Required, &Node::handle, read_handle),
               [](Node&& node) { return V{std::move(node)}; })
      .variant("type", json::Record<Type>::variant(name, "Type").required("name", &Type::name),
               [](Type&& type) { return V{std::move(type)}; });
}

// A bookmark-focus union over `F` (variants `F::Fit` {}, `F::References` {references}) named
// `name`, its reference list read by `read_references`. Fit is read as a record without fields, so
// that its array form refuses surplus elements.
template <class F, class ReadReferences>
[[nodiscard]] json::TaggedUnion<F> bookmark_focus_union_named(std::string_view name,
                                                              ReadReferences read_references) {
  using Fit = typename F::Fit;
  using References = typename F::References;
  return json::TaggedUnion<F>(name, "kind")
      .variant("fit", json::Record<Fit>::variant(name, "Fit"),
               [](Fit&& fit) { return F{std::move(fit)}; })
      .variant("references",
               json::Record<References>::variant(name, "References")
                   .custom("references", json::Presence::Required, &References::references,
                           read_references),
               [](References&& references) { return F{std::move(references)}; });
}

// ---- ViewReference and BookmarkFocusRequest ----------------------------------------------------

[[nodiscard]] const json::TaggedUnion<visual::ViewReference>& view_reference_union();
[[nodiscard]] const json::TaggedUnion<visual::BookmarkFocusRequest>& bookmark_focus_request_union();

// A JSON array of view references ("invalid type: {found}, expected a sequence" otherwise); the
// first failing element ends the read.
[[nodiscard]] json::DecodeResult<std::vector<visual::ViewReference>>
deserialize_view_reference_from_content(const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::BookmarkFocusRequest>
deserialize_bookmark_focus_request_from_content(const json::Content& content);

// The variant index of a kind name: "node" 0, "type" 1; "fit" 0, "references" 1.
[[nodiscard]] json::DecodeResult<std::size_t> visit_view_reference_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<std::size_t> visit_bookmark_focus_kind_variant_bytes(
    std::string_view bytes);

[[nodiscard]] json::DecodeResult<std::vector<visual::ViewReference>> read_view_reference_list(
    json::Source& source);

}  // namespace tarnel::server

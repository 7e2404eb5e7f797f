#pragma once
// `RequestKind`: the 22 kinds of viewer request by name, in their fixed wire order. A kind's value
// is its number on the wire and the position of its body in `Request::Kind` (request.h); its name,
// whether it changes the shared view and the message its answer travels in stand in the table of
// kinds (protocol/request_kinds.h).

#include <cstddef>
#include <cstdint>

namespace tarnel::visual {

enum class RequestKind : std::uint8_t {
  Calculate,
  LoadEntities,
  FieldDetail,
  Reset,
  Subset,
  Appearance,
  Presentation,
  Style,
  Caption,
  Focus,
  Highlight,
  Cypher,
  Records,
  BrowseType,
  LoadNodes,
  Preview,
  Expand,
  Collapse,
  NodeDetail,
  Search,
  PropertyStats,
  Layout,
};

inline constexpr std::size_t kRequestKindCount = 22;

}  // namespace tarnel::visual

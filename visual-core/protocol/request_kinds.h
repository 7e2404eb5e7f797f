#pragma once
// The 22 kinds of viewer request in their fixed order: a kind's index is its number, its name the
// "type" of a request, whether an accepted request of it changes the shared view, and the message
// its answer travels in. The browser client's lists are generated from this table
// (web/scripts/generate-protocol.mjs).

#include <array>
#include <string_view>

#include "visual-core/model/request_kind.h"
#include "visual-core/protocol/message_type.h"

namespace tarnel::visual {

struct RequestKindInfo {
  RequestKind kind;
  std::string_view name;
  bool changes_view;
  MessageType reply;
};

inline constexpr std::array<RequestKindInfo, kRequestKindCount> kRequestKinds = {{
    {RequestKind::Calculate, "calculate", true, MessageType::SharedUpdate},
    {RequestKind::LoadEntities, "load-entities", true, MessageType::SharedUpdate},
    {RequestKind::FieldDetail, "field-detail", false, MessageType::FieldDetail},
    {RequestKind::Reset, "reset", true, MessageType::SharedUpdate},
    {RequestKind::Subset, "subset", true, MessageType::SharedUpdate},
    {RequestKind::Appearance, "appearance", true, MessageType::SharedUpdate},
    {RequestKind::Presentation, "presentation", true, MessageType::SharedUpdate},
    {RequestKind::Style, "style", true, MessageType::SharedUpdate},
    {RequestKind::Caption, "caption", true, MessageType::SharedUpdate},
    {RequestKind::Focus, "focus", true, MessageType::SharedUpdate},
    {RequestKind::Highlight, "highlight", true, MessageType::SharedUpdate},
    {RequestKind::Cypher, "cypher", false, MessageType::QueryTable},
    {RequestKind::Records, "records", false, MessageType::Records},
    {RequestKind::BrowseType, "browse-type", true, MessageType::SharedUpdate},
    {RequestKind::LoadNodes, "load-nodes", true, MessageType::SharedUpdate},
    {RequestKind::Preview, "preview", false, MessageType::ExpansionPreview},
    {RequestKind::Expand, "expand", true, MessageType::SharedUpdate},
    {RequestKind::Collapse, "collapse", true, MessageType::SharedUpdate},
    {RequestKind::NodeDetail, "node-detail", false, MessageType::NodeDetail},
    {RequestKind::Search, "search", false, MessageType::SearchResult},
    {RequestKind::PropertyStats, "property-stats", false, MessageType::PropertyStats},
    {RequestKind::Layout, "layout", true, MessageType::SharedUpdate},
}};

struct Request;

// The row of `kind`.
[[nodiscard]] constexpr const RequestKindInfo& request_kind_info(RequestKind kind) {
  return kRequestKinds[static_cast<std::size_t>(kind)];
}

// The kind's wire name ("calculate", "load-entities", ..., "layout").
[[nodiscard]] constexpr std::string_view request_kind_name(RequestKind kind) {
  return request_kind_info(kind).name;
}

// The wire name of a decoded request's kind.
[[nodiscard]] std::string_view request_kind_name(const Request& request);

// The row of the kind named exactly (case-sensitively) `name`; null when no kind has that name.
[[nodiscard]] constexpr const RequestKindInfo* request_kind_named(std::string_view name) {
  for (const RequestKindInfo& info : kRequestKinds) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace tarnel::visual

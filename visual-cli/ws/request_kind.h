#pragma once
// The 22 kinds of viewer request, in their fixed order: a kind's index is its number on the wire
// (a "type" of 16 means "expand"), and its name is the value of "type".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnel::server {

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

// The wire names in kind order.
[[nodiscard]] const std::array<std::string_view, kRequestKindCount>& request_kind_names();

[[nodiscard]] std::string_view request_kind_name(RequestKind kind);

// The kind named exactly (case-sensitively) `name`.
[[nodiscard]] std::optional<RequestKind> request_kind_from_name(std::string_view name);

}  // namespace tarnel::server

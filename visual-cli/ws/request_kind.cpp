/*
 * Translates between viewer request kinds and their wire names through one table indexed by the
 * enum's value.
 */
#include "visual-cli/ws/request_kind.h"

namespace tarnel::server {

const std::array<std::string_view, kRequestKindCount>& request_kind_names() {
  // Position is the only link to `RequestKind`, so a new kind needs its name at the same index;
  // with one name too few this still compiles and leaves an empty last entry.
  static constexpr std::array<std::string_view, kRequestKindCount> kNames = {
      "calculate",    "load-entities", "field-detail",   "reset",   "subset",    "appearance",
      "presentation", "style",         "caption",        "focus",   "highlight", "cypher",
      "records",      "browse-type",   "load-nodes",     "preview", "expand",    "collapse",
      "node-detail",  "search",        "property-stats", "layout"};
  return kNames;
}

std::string_view request_kind_name(RequestKind kind) {
  // The index is unchecked: `kind` must be a declared enumerator.
  return request_kind_names()[static_cast<std::size_t>(kind)];
}

std::optional<RequestKind> request_kind_from_name(std::string_view name) {
  const auto& names = request_kind_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<RequestKind>(i);
  }
  return std::nullopt;
}

}  // namespace tarnel::server

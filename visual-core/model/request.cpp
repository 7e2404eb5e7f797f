/*
 * Names a request's kind from the index of the body its variant holds.
 */
#include "visual-core/model/request.h"

#include <array>

namespace tarnel::visual {

namespace {

// Sized by the variant: a surplus name fails to compile, but a missing one leaves an empty last
// entry. CypherRequest is alternative 11, hence "cypher".
constexpr std::array<std::string_view, std::variant_size_v<Request::Kind>> kRequestKindNames = {
    "calculate",    "load-entities", "field-detail",   "reset",   "subset",    "appearance",
    "presentation", "style",         "caption",        "focus",   "highlight", "cypher",
    "records",      "browse-type",   "load-nodes",     "preview", "expand",    "collapse",
    "node-detail",  "search",        "property-stats", "layout"};

}  // namespace

std::string_view request_kind_name(const Request& request) {
  return kRequestKindNames[request.kind.index()];
}

}  // namespace tarnel::visual

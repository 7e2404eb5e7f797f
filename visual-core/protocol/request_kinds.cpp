/*
 * Checks at compile time that three lists agree position by position: the numbers of
 * `RequestKind`, the rows of `kRequestKinds` and the alternatives of `Request::Kind`. Lookups
 * index the table by the kind's number without searching, so a misplaced row would give a request
 * another kind's name and reply type.
 */
#include "visual-core/protocol/request_kinds.h"

#include <cstddef>
#include <type_traits>
#include <variant>

#include "visual-core/model/request.h"

namespace tarnel::visual {

namespace {

// Whether the body of `kind` in `Request::Kind` is `Body`.
template <RequestKind kind, class Body>
inline constexpr bool kRequestKindBodyIs =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), Request::Kind>, Body>;

// Swapping the first two rows would put `LoadEntities`, number 1, at index 0 and return false. A
// forgotten row is caught too: the array's last element would be zero-filled and read as kind 0.
constexpr bool request_kinds_in_order() {
  for (std::size_t i = 0; i < kRequestKinds.size(); ++i) {
    if (static_cast<std::size_t>(kRequestKinds[i].kind) != i) return false;
  }
  return true;
}

// Equal counts alone would not notice two swapped alternatives, hence the pairwise check below.
static_assert(std::variant_size_v<Request::Kind> == kRequestKindCount);
static_assert(request_kinds_in_order(), "the table lists the kinds in their wire order");
// A new kind needs its own line here, since nothing else in these checks ties its number to its
// body type.
static_assert(kRequestKindBodyIs<RequestKind::Calculate, CalculateRequest> &&
                  kRequestKindBodyIs<RequestKind::LoadEntities, LoadEntitiesRequest> &&
                  kRequestKindBodyIs<RequestKind::FieldDetail, FieldDetailRequest> &&
                  kRequestKindBodyIs<RequestKind::Reset, ResetRequest> &&
                  kRequestKindBodyIs<RequestKind::Subset, SubsetRequest> &&
                  kRequestKindBodyIs<RequestKind::Appearance, AppearanceInput> &&
                  kRequestKindBodyIs<RequestKind::Presentation, PresentationSettings> &&
                  kRequestKindBodyIs<RequestKind::Style, StyleRequest> &&
                  kRequestKindBodyIs<RequestKind::Caption, CaptionRequest> &&
                  kRequestKindBodyIs<RequestKind::Focus, FocusRequest> &&
                  kRequestKindBodyIs<RequestKind::Highlight, HighlightRequest> &&
                  kRequestKindBodyIs<RequestKind::Cypher, CypherRequest> &&
                  kRequestKindBodyIs<RequestKind::Records, RecordsRequest> &&
                  kRequestKindBodyIs<RequestKind::BrowseType, BrowseTypeRequest> &&
                  kRequestKindBodyIs<RequestKind::LoadNodes, LoadNodesRequest> &&
                  kRequestKindBodyIs<RequestKind::Preview, PreviewRequest> &&
                  kRequestKindBodyIs<RequestKind::Expand, ExpandRequest> &&
                  kRequestKindBodyIs<RequestKind::Collapse, CollapseRequest> &&
                  kRequestKindBodyIs<RequestKind::NodeDetail, NodeDetailRequest> &&
                  kRequestKindBodyIs<RequestKind::Search, SearchRequest> &&
                  kRequestKindBodyIs<RequestKind::PropertyStats, PropertyStatsRequest> &&
                  kRequestKindBodyIs<RequestKind::Layout, LayoutRequest>,
              "Request::Kind holds the bodies in the order of the kinds");

}  // namespace

// The header only forward-declares `Request`, so this overload is defined where the full type is
// included. The inner call passes a kind, which selects the table lookup and not this function
// again.
std::string_view request_kind_name(const Request& request) {
  return request_kind_name(request_kind_of(request));
}

}  // namespace tarnel::visual

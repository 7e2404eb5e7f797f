#pragma once
// `Request`: one decoded viewer request as the session receives it, whichever door it came through
// (a WebSocket frame, an HTTP body, an agent tool). It is one of the 22 kinds (request_kind.h),
// its body at the kind's position in `Request::Kind`; the names, which kinds change the view and
// the answer of each stand in the table of kinds (protocol/request_kinds.h).
//
// The decoders fill every defaulted field, so a consumer never meets an absent offset, path,
// slot list, field list, parameter map, as_graph flag, concept, direction, mode, kernel or records
// limit. The options of a view-changing request (`MutationOptions`) travel beside the request, in
// a `SharedRequest`.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/edge_direction.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/highlight_concept.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/relation_handle.h"
#include "visual-core/model/request_kind.h"
#include "visual-core/model/search_mode.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct CalculateRequest {
  CalculationKind kind = CalculationKind::Degree;
  // An existing result to recompute; none adds a new one.
  std::optional<std::string> calculation_id;
  friend bool operator==(const CalculateRequest&, const CalculateRequest&) = default;
};

struct LoadEntitiesRequest {
  std::vector<NodeHandle> nodes;
  std::vector<RelationHandle> relationships;
  friend bool operator==(const LoadEntitiesRequest&, const LoadEntitiesRequest&) = default;
};

struct FieldDetailRequest {
  NodeHandle handle;
  // The source property's name.
  std::string field;
  std::vector<FieldPathSegment> path;
  std::uint32_t offset = 0;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const FieldDetailRequest&, const FieldDetailRequest&) = default;
};

struct ResetRequest {
  friend bool operator==(const ResetRequest&, const ResetRequest&) = default;
};

struct SubsetRequest {
  std::vector<SubsetFilter> predicates;
  friend bool operator==(const SubsetRequest&, const SubsetRequest&) = default;
};

// A channel field as sent: none when the key was absent, a held none when it was an explicit null
// (which clears the channel), else the field.
using ChannelFieldInput = std::optional<std::optional<FieldRef>>;
// A legacy channel name as sent, with the same three states: absent, an explicit null, a name.
// Absent and null mean different things beside a canonical field, so both are kept.
using ChannelNameInput = std::optional<std::optional<std::string>>;

struct AppearanceInput {
  ChannelNameInput color_by;
  ChannelNameInput size_by;
  ChannelFieldInput color_field;
  ChannelFieldInput size_field;
  friend bool operator==(const AppearanceInput&, const AppearanceInput&) = default;
};

struct StyleRequest {
  std::optional<AppearanceInput> appearance;
  std::optional<PresentationSettings> presentation;
  friend bool operator==(const StyleRequest&, const StyleRequest&) = default;
};

struct CaptionRequest {
  // A property name; none clears the caption.
  std::optional<std::string> caption_by;
  friend bool operator==(const CaptionRequest&, const CaptionRequest&) = default;
};

struct FocusRequest {
  std::vector<std::uint32_t> slots;
  friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
};

struct HighlightRequest {
  std::vector<std::uint32_t> slots;
  // The wire key "concept" (a keyword in C++).
  HighlightConcept concept_kind = HighlightConcept::Highlighted;
  friend bool operator==(const HighlightRequest&, const HighlightRequest&) = default;
};

struct CypherRequest {
  std::string query;
  // Parameter name to JSON value.
  engine::json::Object params;
  // Row limit.
  std::optional<std::uint32_t> limit;
  // Load the result's nodes and relations into the view.
  bool as_graph = false;
  friend bool operator==(const CypherRequest&, const CypherRequest&) = default;
};

struct RecordsRequest {
  std::vector<NodeHandle> handles;
  // Source property names.
  std::vector<std::string> fields;
  std::optional<std::vector<FieldRef>> field_refs;
  std::uint32_t offset = 0;
  std::uint32_t limit = 100;
  friend bool operator==(const RecordsRequest&, const RecordsRequest&) = default;
};

struct BrowseTypeRequest {
  std::string node_type;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const BrowseTypeRequest&, const BrowseTypeRequest&) = default;
};

struct LoadNodesRequest {
  std::vector<NodeHandle> handles;
  friend bool operator==(const LoadNodesRequest&, const LoadNodesRequest&) = default;
};

// The body of preview, collapse and node-detail, told apart by their kind.
struct SlotRequest {
  std::uint32_t slot = 0;
  friend bool operator==(const SlotRequest&, const SlotRequest&) = default;
};

struct ExpandRequest {
  std::uint32_t slot = 0;
  // Only relations of this type; none follows every type.
  std::optional<std::string> relationship;
  EdgeDirection direction = EdgeDirection::Both;
  // The most nodes to admit; none means the default of 1000, and more than 5000 means 5000.
  std::optional<std::uint32_t> limit;
  friend bool operator==(const ExpandRequest&, const ExpandRequest&) = default;
};

struct SearchRequest {
  std::string query;
  std::optional<std::string> node_type;
  std::optional<std::string> property;
  SearchMode mode = SearchMode::Contains;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const SearchRequest&, const SearchRequest&) = default;
};

struct PropertyStatsRequest {
  std::string node_type;
  friend bool operator==(const PropertyStatsRequest&, const PropertyStatsRequest&) = default;
};

struct LayoutRequest {
  LayoutKernel kernel = LayoutKernel::Auto;
  // The slot to centre a radial layout on.
  std::optional<std::uint32_t> seed_slot;
  friend bool operator==(const LayoutRequest&, const LayoutRequest&) = default;
};

// The kinds sharing a body record keep distinct alternatives, so that the variant index is the
// kind's position in the table above.
struct PreviewRequest : SlotRequest {};
struct CollapseRequest : SlotRequest {};
struct NodeDetailRequest : SlotRequest {};

struct Request {
  using Kind = std::variant<CalculateRequest, LoadEntitiesRequest, FieldDetailRequest, ResetRequest,
                            SubsetRequest, AppearanceInput, PresentationSettings, StyleRequest,
                            CaptionRequest, FocusRequest, HighlightRequest, CypherRequest,
                            RecordsRequest, BrowseTypeRequest, LoadNodesRequest, PreviewRequest,
                            ExpandRequest, CollapseRequest, NodeDetailRequest, SearchRequest,
                            PropertyStatsRequest, LayoutRequest>;

  Kind kind = ResetRequest{};

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&kind);
  }

  friend bool operator==(const Request&, const Request&) = default;
};

// The kind of a decoded request.
[[nodiscard]] inline RequestKind request_kind_of(const Request& request) {
  return static_cast<RequestKind>(request.kind.index());
}

// A decoded request with the options it came with ("expected", "request_id"), as every door hands
// it to the session.
struct SharedRequest {
  Request request;
  MutationOptions options;

  friend bool operator==(const SharedRequest&, const SharedRequest&) = default;
};

}  // namespace tarnel::visual

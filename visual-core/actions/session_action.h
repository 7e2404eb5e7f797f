#pragma once
// `session_apply_action`: the one place where a decoded request is carried out against a session,
// whichever client sent it. A view-changing request (loading, expanding, collapsing, filtering,
// styling, steering, calculating, laying out) runs against a private session value around a copy
// of the view (`session_with_view`) and changes only that copy, under the copy's own write lock;
// the change completion then moves the counters and the commit installs the copy. A read-only
// request (records, field detail, preview, node detail, search, property statistics, a plain
// Cypher query) runs against the live session and takes its read lock only for the moments it
// reads the view, never while the graph is queried. Actions never move the revision counters.
//
// Every check of a kind runs before its first write, and checks that need no view (argument
// bounds, handle counts and generations, presentation and appearance rules) run before any lock,
// so a refused request leaves the view exactly as it was.
//
// Thread safety: any thread may apply a read-only request to the live session; a view-changing
// request is applied only to a private value its caller owns.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "visual-core/model/appearance.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/field_detail_response.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/record_table.h"
#include "visual-core/model/request.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/view_reference.h"
#include "visual-core/query/node_detail.h"
#include "visual-core/query/property_stats.h"
#include "visual-core/query/search.h"
#include "visual-core/view/expansion_preview.h"
#include "visual-core/view/view_slice.h"

namespace tarnel::visual {

class Session;

// Limits and sentences of the actions.
inline constexpr std::size_t kActionMaxNodeHandles = 5000;
inline constexpr std::size_t kActionMaxRelationHandles = 20000;
inline constexpr std::size_t kActionMaxEntityNodes = 5000;
inline constexpr std::uint32_t kBrowseDefaultNodes = 1000;
inline constexpr std::uint32_t kBrowseMaxNodes = 5000;
inline constexpr std::size_t kActionFieldNameMaxBytes = 256;
inline constexpr std::size_t kFieldPathMaxDepth = 8;
inline constexpr std::size_t kFieldPathKeyMaxBytes = 4096;
inline constexpr std::uint64_t kFieldDetailResponseBytes = 262'144;

inline constexpr std::string_view kTooManyNodeHandles = "at most 5000 node handles are allowed";
inline constexpr std::string_view kTooManyRelationHandles =
    "at most 20000 relation handles are allowed";
inline constexpr std::string_view kForeignNodeHandle =
    "node handle belongs to a different session generation";
inline constexpr std::string_view kForeignRelationHandle =
    "relation handle belongs to a different session generation";
inline constexpr std::string_view kAbsentRelation = "relation is absent from this source snapshot";
inline constexpr std::string_view kRelationEndpointsDiffer =
    "relation handle endpoints do not match the source edge";
inline constexpr std::string_view kRelationRecordUnavailable = "relation record is unavailable";
inline constexpr std::string_view kEntityNodeLimit = "entity request exceeds 5000 node limit";
inline constexpr std::string_view kAbsentNode = "node is absent from this source snapshot";
inline constexpr std::string_view kQueryGraphTruncated =
    "query graph-reference traversal exceeded its bound; narrow the query before loading it";
inline constexpr std::string_view kFieldRefNameBytes = "field names must contain 1–256 bytes";
inline constexpr std::string_view kFieldNameBytes = "field name must contain 1–256 bytes";
inline constexpr std::string_view kFieldPathDepth = "field path exceeds depth 8";
inline constexpr std::string_view kFieldPathKeyBytes = "field path key exceeds 4096 bytes";
inline constexpr std::string_view kFieldPageLimit = "field page limit must be positive";

// A slice of a loading kind (load-nodes, load-entities, browse-type, a Cypher query loaded as a
// graph, expand) or of a removing one (collapse, reset); a query loaded as a graph also carries
// its table.
struct SliceOutcome {
  ViewSlice slice;
  std::optional<QueryTable> table;
};

// A view built whole rather than changed by an action (a bookmark restore, a checkpoint recovery,
// a saved-view marker): its publication, which completion replaces by the completed one.
struct ReplacedViewOutcome {
  SharedPublication publication;
};

// What a successful action gives, by kind:
//
//   FieldDetailResponse     field-detail
//   SharedSnapshotMeta      calculate, subset, appearance, presentation, style, caption, focus,
//                           highlight: the snapshot of the session after the action
//   RecordTable             records
//   ExpansionPreview        preview
//   SliceOutcome            load-entities, reset, cypher as a graph, browse-type, load-nodes,
//                           expand, collapse
//   NodeDetail              node-detail
//   SearchResponse          search, with the current stamp and every hit's handle and slot
//   PropertyStatsResponse   property-stats
//   ServerLayout            layout
//   QueryTable              a plain cypher query
//
// and a replaced view gives a ReplacedViewOutcome.
struct ActionOutcome {
  using Value = std::variant<FieldDetailResponse, SharedSnapshotMeta, RecordTable, ExpansionPreview,
                             SliceOutcome, NodeDetail, SearchResponse, PropertyStatsResponse,
                             ServerLayout, QueryTable, ReplacedViewOutcome>;
  Value value;

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&value);
  }
};

// Carries out `request` on `session`: the private value of a change for a view-changing kind, the
// live session for a read-only kind. The refusals are request errors with the sentences above,
// those of the slot checks, the loader, the expansion and the called query code; the conflict and
// poisoned-lock errors pass through.
[[nodiscard]] std::expected<ActionOutcome, CoreError> session_apply_action(Session& session,
                                                                           const Request& request);

// One appearance channel from its legacy name and its canonical field as sent. Both given: the
// field must be the property reference of exactly that name (an explicit null, a derived reference
// or another name contradict it). Only the name: its property reference. Only the field: the field,
// an explicit null clearing the channel. Neither: cleared. An explicit null name counts as not
// given. Every name of the result must hold 1 to 256 bytes.
[[nodiscard]] std::expected<std::optional<FieldRef>, std::string> appearance_channel(
    const ChannelNameInput& legacy, const ChannelFieldInput& canonical);

// Ok when a property's name, or a derived reference's calculation id and column, hold 1 to 256
// bytes each; else "field names must contain 1–256 bytes".
[[nodiscard]] std::expected<void, std::string> check_field_ref_names(const FieldRef& field);

// The view's appearance for a request: both channels, with `color_by` and `size_by` the channel's
// name when it is a property reference.
[[nodiscard]] std::expected<Appearance, std::string> appearance_from_request(
    const AppearanceInput& input);

// The references of `slots` in `view`, in order: a type slot gives its type, a node slot the
// node's handle in `generation`; slots past the end and tombstones give nothing.
[[nodiscard]] std::vector<ViewReference> steering_references(const SharedView& view,
                                                             std::string_view generation,
                                                             std::span<const std::uint32_t> slots);

// The field-detail answer: the field's value along the request's path, with one page of it,
// measured against 262,144 bytes. Reads the live view only for its stamp and subset revision.
[[nodiscard]] std::expected<FieldDetailResponse, CoreError> session_field_detail(
    const Session& session, const FieldDetailRequest& request);

}  // namespace tarnel::visual

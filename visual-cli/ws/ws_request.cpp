/*
 * Turns the loose entries of a request object into a typed `visual::Request`.
 * `deserialize_ws_request` takes the tag out from among the entries and `resolve_request_tag` maps
 * it to a kind; `deserialize_request_body` then picks the reader for that kind and runs it over
 * the remaining entries. The tag has to be settled first, since the choice of reader depends on
 * it. No text position is added here: errors go back to the caller as they were made.
 */
#include "visual-cli/ws/ws_request.h"

#include <optional>
#include <string>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/request/appearance_input_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-core/protocol/request_kinds.h"

namespace tarnel::server {

namespace {

constexpr std::string_view kRequestTagKey = "type";

// A string is looked up by name and an unsigned number is taken as the index of a kind, so the
// text "3" is a name to find while the number 3 is an index. Other values, such as null, an object
// or -1, fall through to the type refusal at the end.
json::DecodeResult<visual::RequestKind> resolve_request_tag(const json::Content& tag) {
  if (tag.kind() == json::ValueKind::String) {
    if (const auto* info = visual::request_kind_named(tag.as_string())) return info->kind;
    // The names are gathered only on this failing path, for the error to list.
    std::vector<std::string> listed;
    listed.reserve(visual::kRequestKinds.size());
    for (const auto& info : visual::kRequestKinds) listed.emplace_back(info.name);
    return std::unexpected(json::unknown_variant(tag.as_string(), listed));
  }
  if (tag.kind() == json::ValueKind::Number && tag.as_number().is_u64()) {
    const std::uint64_t index = tag.as_number().u64();
    // The bound keeps the cast within the known kinds, provided the enumerators are numbered from
    // 0 without gaps; an index equal to `kRequestKindCount` is already refused.
    if (index < visual::kRequestKindCount) return static_cast<visual::RequestKind>(index);
    return std::unexpected(
        json::invalid_value(json::Unexpected::unsigned_integer(index),
                            json::expect::variant_index(visual::kRequestKindCount)));
  }
  json::ContentSource source(tag, json::InputKind::Content);
  return std::unexpected(json::refuse_type(source, json::expect::kVariantIdentifier));
}

// Reads the body object with `read` and holds the result as the alternative V of the request.
template <class V, class Read>
json::DecodeResult<visual::Request> read_request_alternative(const json::Content& object,
                                                             Read&& read) {
  json::ContentSource source(object, json::InputKind::Content);
  auto body = read(source);
  if (!body) return std::unexpected(std::move(body).error());
  visual::Request request;
  // The alternative is named by V and not deduced from the body, because kinds can share a body
  // reader: Preview, Collapse and NodeDetail all use `slot_request_record()` and differ only in V.
  request.kind.template emplace<V>(V{std::move(*body)});
  return request;
}

// Adapts a record to the callable that `read_request_alternative` expects. Capturing `record` by
// reference is enough, as the callable runs before this returns.
template <class V, class R>
json::DecodeResult<visual::Request> read_request_record(const json::Content& object,
                                                        const json::Record<R>& record) {
  return read_request_alternative<V>(object, [&](json::Source& s) { return record.decode(s); });
}

}  // namespace

json::DecodeResult<visual::Request> deserialize_request_body(visual::RequestKind kind,
                                                             json::Content::Entries body) {
  using namespace visual;
  // The entries become one object again so that the readers can decode it like any other JSON
  // source; it lives until the chosen reader has returned.
  const json::Content object(std::move(body));
  switch (kind) {
    case RequestKind::Calculate:
      return read_request_record<CalculateRequest>(object, calculate_request_record());
    case RequestKind::LoadEntities:
      return read_request_record<LoadEntitiesRequest>(object, load_entities_request_record());
    case RequestKind::FieldDetail:
      return read_request_record<FieldDetailRequest>(object, field_detail_request_record());
    case RequestKind::Reset:
      // Reset reads no body, so keys that came with it are dropped without being looked at.
      return visual::Request{ResetRequest{}};
    case RequestKind::Subset:
      return read_request_record<SubsetRequest>(object, subset_request_record());
    case RequestKind::Appearance:
      // Appearance and Presentation are read by functions instead of records, so these are passed
      // on directly.
      return read_request_alternative<AppearanceInput>(object, read_appearance_input);
    case RequestKind::Presentation:
      return read_request_alternative<PresentationSettings>(object, read_presentation_settings);
    case RequestKind::Style:
      return read_request_record<StyleRequest>(object, style_request_record());
    case RequestKind::Caption:
      return read_request_record<CaptionRequest>(object, caption_request_record());
    case RequestKind::Focus:
      return read_request_record<FocusRequest>(object, focus_request_record());
    case RequestKind::Highlight:
      return read_request_record<HighlightRequest>(object, highlight_request_record());
    case RequestKind::Cypher:
      return read_request_record<CypherRequest>(object, cypher_request_record());
    case RequestKind::Records:
      return read_request_record<RecordsRequest>(object, records_request_record());
    case RequestKind::BrowseType:
      return read_request_record<BrowseTypeRequest>(object, browse_type_request_record());
    case RequestKind::LoadNodes:
      return read_request_record<LoadNodesRequest>(object, load_nodes_request_record());
    case RequestKind::Preview:
      return read_request_record<PreviewRequest>(object, slot_request_record());
    case RequestKind::Expand:
      return read_request_record<ExpandRequest>(object, expand_request_record());
    case RequestKind::Collapse:
      return read_request_record<CollapseRequest>(object, slot_request_record());
    case RequestKind::NodeDetail:
      return read_request_record<NodeDetailRequest>(object, slot_request_record());
    case RequestKind::Search:
      return read_request_record<SearchRequest>(object, search_request_record());
    case RequestKind::PropertyStats:
      return read_request_record<PropertyStatsRequest>(object, property_stats_request_record());
    case RequestKind::Layout:
      return read_request_record<LayoutRequest>(object, layout_request_record());
  }
  return visual::Request{ResetRequest{}};
}

// The tag may stand anywhere, so the whole list is scanned before a body is read. Tags are
// resolved as they are met: if the first of two is unknown, that error is returned and the
// duplicate is never reached; if the first is valid, the second is refused as a duplicate whatever
// its value. Repeats of other keys pass into the body in their order.
json::DecodeResult<visual::Request> deserialize_ws_request(json::Content::Entries entries) {
  std::optional<visual::RequestKind> kind;
  json::Content::Entries body;
  for (auto& entry : entries) {
    if (entry.first != kRequestTagKey) {
      body.push_back(std::move(entry));
      continue;
    }
    if (kind) return std::unexpected(json::duplicate_field(kRequestTagKey));
    auto resolved = resolve_request_tag(entry.second);
    if (!resolved) return std::unexpected(std::move(resolved).error());
    kind = *resolved;
  }
  // A missing tag is reported before any body key is examined, so `{"a":1}` fails for "type" and
  // not for "a".
  if (!kind) return std::unexpected(json::missing_field(kRequestTagKey));
  return deserialize_request_body(*kind, std::move(body));
}

}  // namespace tarnel::server

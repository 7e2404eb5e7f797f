/*
 * Answers a request for one field of one node with the field's cell and, when the node holds a
 * value there, a page worked out from the path, offset and limit. Checks that need no view run
 * first, so a malformed request is refused before the lock is taken. The read lock is held just
 * long enough to copy the revisions, and the graph is read after its release. The finished
 * response is measured last and refused whole when it does not fit.
 */
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/counting_writer.h"
#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/field_detail/field_detail_page.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/query_cells/node_field_cell.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

namespace {

CoreError field_detail_refusal(std::string_view text) {
  return CoreError::request(std::string(text));
}

// The checks that need no view: the field name, the path's depth and keys, the page limit and the
// handle's generation.
std::expected<void, CoreError> field_detail_check_request(const Session& session,
                                                          const FieldDetailRequest& request) {
  if (request.field.empty() || request.field.size() > kActionFieldNameMaxBytes) {
    return std::unexpected(field_detail_refusal(kFieldNameBytes));
  }
  if (request.path.size() > kFieldPathMaxDepth) {
    return std::unexpected(field_detail_refusal(kFieldPathDepth));
  }
  // The byte limit applies to key segments; a segment of another kind passes here unchecked.
  for (const FieldPathSegment& segment : request.path) {
    const auto* key = segment.as<FieldPathSegment::Key>();
    if (key != nullptr && key->key.size() > kFieldPathKeyMaxBytes) {
      return std::unexpected(field_detail_refusal(kFieldPathKeyBytes));
    }
  }
  // An absent limit passes and reaches the page builder as absent; an explicit zero is refused.
  if (request.limit && *request.limit == 0) {
    return std::unexpected(field_detail_refusal(kFieldPageLimit));
  }
  // The generation must match before the handle's node id is used to read the graph.
  if (request.handle.generation != session.generation()) {
    return std::unexpected(field_detail_refusal(kForeignNodeHandle));
  }
  return {};
}

// The cell and page of the requested field, read from the graph with no view lock held.
std::expected<FieldDetail, CoreError> field_detail_of_node(const engine::DirGraph& graph,
                                                           const FieldDetailRequest& request) {
  // Disk records, and values borrowed from them, stay valid only while a read scope is open.
  const auto read_scope = view_read_scope(graph);
  const std::uint32_t node = request.handle.node_id;
  // The type name doubles as the test that the node exists. A failed read is an error, but an
  // absent node is a successful answer: an unavailable cell without a page.
  TARNEL_TRY(const std::optional<std::string_view> type, view_node_type_name(graph, node));
  if (!type) return FieldDetail{RecordCell::unavailable(std::string(kAbsentNode)), std::nullopt};
  std::optional<engine::Value> value;
  // "type" is answered from the type name already read, so no property lookup happens for it.
  if (request.field == "type") {
    value = engine::Value::string(*type);
  } else {
    value = engine::node_field_by_name(graph, *type, node, request.field);
  }
  // Without a value the path, offset and limit play no part.
  if (!value) return FieldDetail{node_field_cell(graph, node, request.field), std::nullopt};
  auto detail = field_detail_page(*value, request.path, request.offset, request.limit);
  if (!detail) return std::unexpected(CoreError::request(std::move(detail).error()));
  return std::move(*detail);
}

}  // namespace

std::expected<FieldDetailResponse, CoreError> session_field_detail(
    const Session& session, const FieldDetailRequest& request) {
  TARNEL_TRY_VOID(field_detail_check_request(session, request));
  FieldDetailResponse response;
  {
    // Both revisions come from one guard, so they describe the same view. The block ends the lock
    // before the graph read below.
    TARNEL_TRY(auto guard, session_read_lock(session));
    response.stamp = revision_stamp_new(session.generation(), guard.view().revision);
    response.subset_revision = std::to_string(guard.view().subset_revision);
  }
  TARNEL_TRY(FieldDetail detail, field_detail_of_node(*session.store(), request));
  response.handle = request.handle;
  response.field = request.field;
  response.path = request.path;
  response.cell = std::move(detail.cell);
  response.page = std::move(detail.page);
  // Measuring waits until the response is filled, so the echoed handle, field and path count
  // towards the limit too.
  const auto measured =
      engine::json::measure_json(kFieldDetailResponseBytes, [&](engine::json::JsonWriter& writer) {
        return wire_write_field_detail_response(writer, response);
      });
  if (!measured) return std::unexpected(CoreError::request(measured.error().message));
  return response;
}

}  // namespace tarnel::visual

#pragma once
// The bodies of the read-only GET routes about the graph and of POST `/api/validate`, written
// straight into the response in field order:
//
//   meta-graph  {"meta": the META_GRAPH_META record, "points": [f32] (x then y per type slot),
//                "links": [f32] (source then target slot per meta edge)}
//   session     the SESSION_INFO record
//   describe    {"protocol_version":10,"tier","core_type_count","schema": the graph's
//                introspection document as given, keys sorted at every level}
//   validate    {"protocol_version":10,"diagnostics":[{"severity","message","line","col"}]},
//               a finding without position has "line" and "col" null
//
// The meta-graph never changes after the session opens and is written without a lock; the
// session information is read under the view's read lock by the caller, which writes afterwards.

#include <cstdint>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/query/query_validate.h"
#include "visual-core/session/session_info.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::server {

namespace json = engine::json;

struct DescribeResponse {
  std::uint32_t protocol_version = 10;
  visual::DetailTier tier = visual::DetailTier::Full;
  std::uint32_t core_type_count = 0;
  json::Value schema;
};

[[nodiscard]] json::WriteStatus write_meta_graph_json_response(
    json::JsonWriter& out, const visual::TypeCatalogue& catalogue);
[[nodiscard]] json::WriteStatus write_session_json_response(json::JsonWriter& out,
                                                            const visual::SessionInfo& info);
[[nodiscard]] json::WriteStatus write_describe_json_response(json::JsonWriter& out,
                                                             const DescribeResponse& response);
[[nodiscard]] json::WriteStatus write_validate_json_response(
    json::JsonWriter& out, const visual::ValidateResponse& response);

}  // namespace tarnel::server

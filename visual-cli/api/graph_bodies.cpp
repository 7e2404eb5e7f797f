#include "visual-cli/api/graph_bodies.h"

#include "visual-cli/api/body_fields.h"
#include "visual-core/shared/meta_graph_publication.h"

namespace tarnel::server {

json::WriteStatus write_meta_graph_json_response(json::JsonWriter& out,
                                                 const visual::TypeCatalogue& catalogue) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("meta"));
  TARNEL_TRY_VOID(visual::wire_write_meta_graph_meta(out, catalogue.meta));
  TARNEL_TRY_VOID(write_f32_list_field_json_response(out, "points", catalogue.points));
  TARNEL_TRY_VOID(write_f32_list_field_json_response(out, "links", catalogue.links));
  return out.end_object();
}

json::WriteStatus write_session_json_response(json::JsonWriter& out,
                                              const visual::SessionInfo& info) {
  return visual::wire_write_session_info(out, info);
}

json::WriteStatus write_describe_json_response(json::JsonWriter& out,
                                               const DescribeResponse& response) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", response.protocol_version));
  TARNEL_TRY_VOID(write_detail_tier_json_response(out, response.tier));
  TARNEL_TRY_VOID(out.field_u32("core_type_count", response.core_type_count));
  TARNEL_TRY_VOID(out.field_value("schema", response.schema));
  return out.end_object();
}

json::WriteStatus write_validate_json_response(json::JsonWriter& out,
                                               const visual::ValidateResponse& response) {
  return visual::wire_write_validate_response(out, response);
}

}  // namespace tarnel::server

/*
 * Writes a `LaunchInfo` through the JSON writer into a string. The first write that fails ends the
 * writing, and the caller then gets an error instead of the partial text in the sink.
 */
#include "visual-core/session/launch_info.h"

#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace json = engine::json;

namespace {

json::WriteStatus write_launch_info(json::JsonWriter& out, const LaunchInfo& info) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("url", info.url));
  // The port has 16 bits and widens to 32 without loss.
  TARNEL_TRY_VOID(out.field_u32("port", info.port));
  TARNEL_TRY_VOID(out.field_u32("pid", info.pid));
  TARNEL_TRY_VOID(out.field_string("graph", info.graph));
  TARNEL_TRY_VOID(out.field_string("mcp", info.mcp));
  return out.end_object();
}

}  // namespace

std::expected<std::string, CoreError> launch_info_json(const LaunchInfo& info) {
  json::StringSink sink;
  json::JsonWriter writer(sink);
  if (!write_launch_info(writer, info)) {
    return std::unexpected(CoreError::request("LaunchInfo is plain data and always serializes"));
  }
  return std::move(sink).take();
}

}  // namespace tarnel::visual

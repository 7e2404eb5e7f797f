#include "visual-cli/api/export_route.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/content_disposition.h"
#include "visual-cli/api/export_notes.h"
#include "visual-cli/api/output_headers.h"
#include "visual-cli/request/export_query_reader.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/output/export.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

using ExportOutcome = std::expected<visual::ViewExport, visual::CoreError>;

// The text after the target's first "?", empty without one.
std::string_view query_of(const HttpRequest& request) {
  const std::string_view target = request.target;
  const auto mark = target.find('?');
  return target.substr(mark == std::string_view::npos ? target.size() : mark + 1);
}

HttpResponse exported_file_response(visual::ViewExport file) {
  HttpResponse response;
  response.headers.push_back({"content-type", std::string(export_content_type(file.format))});
  add_output_header(response, "content-disposition",
                    content_disposition_attachment(file.file_name));
  add_output_header(response, "x-trnv-nodes", std::to_string(file.nodes));
  add_output_header(response, "x-trnv-format",
                    std::string(visual::export_format_name(file.format)));
  add_output_header(response, "x-trnv-note",
                    fmt::format("{}", fmt::join(export_notes(file.format), " | ")));
  response.body = std::move(file.content);
  return response;
}

}  // namespace

RouteHandler export_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    auto query = deserialize_export_query(query_of(request));
    if (!query) {
      return respond(plain_text_response(
          400, "Failed to deserialize query string: " + query.error().text_with_path()));
    }
    if (query->source != "live-view") {
      return respond(core_error_response(visual::CoreError::request(fmt::format(
          "'{}' is not an export source. The only one is 'live-view' \xE2\x80\x94 what is on the "
          "shared screen. To draw something else, use POST /api/render.",
          query->source))));
    }
    auto format = visual::export_format_parse(query->format);
    if (!format) {
      return respond(core_error_response(visual::CoreError::request(std::move(format).error())));
    }
    auto job = [session = state.session, format = *format]() {
      return visual::session_export_view(*session, format);
    };
    run_blocking("export", std::move(job),
                 std::function<void(TaskResult<ExportOutcome>)>(
                     [respond = std::move(respond)](TaskResult<ExportOutcome> found) {
                       if (!found) {
                         return respond(task_failed_response("export", found.error().message));
                       }
                       if (!*found) return respond(core_error_response(found->error()));
                       respond(exported_file_response(std::move(**found)));
                     }));
  };
  return handler;
}

}  // namespace tarnel::server

#include "visual-cli/api/render_route.h"

#include <expected>
#include <functional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/api/output_headers.h"
#include "visual-cli/request/render_request_reader.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/output/source_render.h"
#include "visual-core/render/draw.h"
#include "visual-core/render/render_request.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

using RenderOutcome = std::expected<visual::RenderedPicture, std::string>;

HttpResponse rendered_image_response(const visual::RenderedPicture& picture) {
  HttpResponse response;
  response.headers.push_back(
      {"content-type", picture.format == visual::ImageFormat::Png ? "image/png" : "image/svg+xml"});
  add_output_header(response, "x-trnv-nodes", std::to_string(picture.nodes));
  add_output_header(response, "x-trnv-links", std::to_string(picture.links));
  add_output_header(response, "x-trnv-truncated", picture.truncated ? "true" : "false");
  add_output_header(response, "x-trnv-layout",
                    std::string(visual::layout_kernel_name(picture.layout_kernel)));
  add_output_header(response, "x-trnv-banner", fmt::format("{}", fmt::join(picture.banners, "; ")));
  response.body = picture.bytes;
  return response;
}

}  // namespace

RouteHandler render_route() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    auto body = extract_json_body(
        request, [](std::string_view text) { return deserialize_render_request_from_json(text); });
    if (!body) return respond(std::move(body).error());
    auto job = [session = state.session, render = std::move(*body)]() {
      return visual::render_live_view(*session, render);
    };
    run_blocking(
        "render", std::move(job),
        std::function<void(TaskResult<RenderOutcome>)>(
            [respond = std::move(respond)](TaskResult<RenderOutcome> found) {
              if (!found) {
                return respond(task_failed_response("render", found.error().message));
              }
              if (!*found) {
                return respond(core_error_response(visual::CoreError::request(found->error())));
              }
              respond(rendered_image_response(**found));
            }));
  };
  return handler;
}

}  // namespace tarnel::server

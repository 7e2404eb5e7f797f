/*
 * Turns the four output requests into jobs and the job results into HTTP answers. Every handler
 * decodes its body first and answers at once if that fails; otherwise it starts an export or
 * render job and hands the responder to the job's callback. Both export routes come from one
 * factory that differs only by a stage flag. The render routes are written apart, because the
 * preview needs a second blocking task to build its JSON text while the download sends the picture
 * bytes as they are. A failure at any step answers and returns, so no branch responds twice.
 */
#include "visual-cli/output_api/output_routes.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/content_disposition.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/api/output_headers.h"
#include "visual-cli/output_api/output_documents.h"
#include "visual-cli/output_api/output_jobs.h"
#include "visual-cli/request/render_settings_reader.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/route_table.h"
#include "visual-core/model/core_error.h"
#include "visual-core/output/output_scope.h"

namespace tarnel::server {

namespace {

// Sets no status, so the answer keeps the one a new HttpResponse starts with, the 200 listed for
// these routes.
HttpResponse output_json_response(std::string text) {
  HttpResponse response;
  response.headers.push_back({"content-type", "application/json"});
  response.body = std::move(text);
  return response;
}

// Shared by the callbacks below, so that export, render and pool failures all take the same form;
// the nullopt fills the request id slot.
HttpResponse output_job_failure(const ApiError& error) {
  return api_error_response(error, std::nullopt);
}

// A route reading an export body and running the export job at the stage `download`.
RouteHandler export_output_route(bool download) {
  RouteHandler handler;
  // The closure keeps only the stage flag, so one handler can answer any number of requests;
  // everything tied to a single request arrives as a parameter.
  handler.answer = [download](const AppState& state, HttpRequest request, Responder respond) {
    auto body = extract_json_body(request, [](std::string_view text) {
      return deserialize_export_output_request_from_json(text);
    });
    if (!body) return respond(std::move(body).error());
    // Copied out before the body is moved into the job, because the callback still needs the
    // format to choose the download's content type.
    const visual::ExportFormat format = body->format;
    output_api_export(
        state, std::move(*body), download,
        [download, format, respond = std::move(respond)](ExportOutputResult result) {
          if (!result) return respond(output_job_failure(result.error()));
          if (!download) return respond(output_json_response(std::move(result->preview_text)));
          // The download stage relies on the job filling `artifact` in every successful result;
          // the preview stage has already returned above and reads only `preview_text`.
          visual::ExportedOutput& artifact = *result->artifact;
          respond(output_response_headers(std::move(artifact.content), export_content_type(format),
                                          artifact.file_name, artifact.preview));
        });
  };
  return handler;
}

}  // namespace

HttpResponse output_response_headers(std::string body, std::string_view content_type,
                                     std::string_view file_name,
                                     const visual::OutputPreview& preview) {
  HttpResponse response;
  // The content type is stored directly, while the headers below go through add_output_header,
  // which applies the header value rule to texts such as the file name and the revisions.
  response.headers.push_back({"content-type", std::string(content_type)});
  response.body = std::move(body);
  add_output_header(response, "content-disposition", content_disposition_attachment(file_name));
  add_output_header(response, "x-trnv-generation", preview.stamp.generation);
  add_output_header(response, "x-trnv-revision", preview.stamp.revision);
  add_output_header(response, "x-trnv-subset-revision", preview.subset_revision);
  add_output_header(response, "x-trnv-scope",
                    std::string(visual::output_scope_name(preview.scope)));
  add_output_header(response, "x-trnv-nodes", std::to_string(preview.nodes));
  add_output_header(response, "x-trnv-edges", std::to_string(preview.edges));
  add_output_header(response, "x-trnv-preview-digest", preview.preview_digest);
  return response;
}

RouteHandler handle_export_preview() { return export_output_route(false); }

RouteHandler handle_export_download() { return export_output_route(true); }

RouteHandler handle_render_preview() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    auto body = extract_json_body(request, [](std::string_view text) {
      return deserialize_render_output_request_from_json(text);
    });
    if (!body) return respond(std::move(body).error());
    output_api_render(
        state, std::move(*body), false,
        [respond = std::move(respond)](RenderOutputResult result) mutable {
          if (!result) return respond(output_job_failure(result.error()));
          // Already on a pool thread; the Base64 work runs as its own blocking task.
          auto job = [outcome = std::move(*result)]() {
            // The job owns the whole outcome, so this reference and the span built from it stay
            // valid while the body is written, even if the render callback has returned by then.
            const std::string& bytes = outcome.output.rendered.bytes;
            return render_preview_body(
                render_preview_of(outcome.output),
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
          };
          using Body = std::expected<std::string, std::string>;
          // Two layers of failure come back: the outer TaskResult tells whether the task itself
          // finished, the inner expected whether the body could be written. The responder is moved
          // on into this second callback, which is why the enclosing lambda is mutable.
          run_blocking("render preview", std::move(job),
                       std::function<void(TaskResult<Body>)>([respond = std::move(respond)](
                                                                 TaskResult<Body> written) {
                         if (!written) {
                           return respond(output_job_failure(join_error_message(written.error())));
                         }
                         // The task ran but gave no body: its error text is wrapped as a core
                         // request error, so it is answered in the same form as the job's own
                         // errors.
                         if (!*written) {
                           return respond(output_job_failure(ApiError::core(
                               visual::CoreError::request(std::move(*written).error()))));
                         }
                         respond(output_json_response(std::move(**written)));
                       }));
        });
  };
  return handler;
}

RouteHandler handle_render_download() {
  RouteHandler handler;
  handler.answer = [](const AppState& state, HttpRequest request, Responder respond) {
    auto body = extract_json_body(request, [](std::string_view text) {
      return deserialize_render_output_request_from_json(text);
    });
    if (!body) return respond(std::move(body).error());
    output_api_render(state, std::move(*body), true,
                      [respond = std::move(respond)](RenderOutputResult result) {
                        if (!result) return respond(output_job_failure(result.error()));
                        visual::RenderedOutput& output = result->output;
                        // Every format other than Png is labelled as SVG, so a further image
                        // format would need its own case here.
                        const bool png = output.rendered.format == visual::ImageFormat::Png;
                        respond(output_response_headers(std::move(output.rendered.bytes),
                                                        png ? "image/png" : "image/svg+xml",
                                                        output.file_name, output.preview));
                      });
  };
  return handler;
}

// Each binding finds its place by looking its method and path up in the route table, so the
// spelling here has to agree with the entry there.
std::vector<RouteBinding> output_route_bindings() {
  return {
      {match_route("POST", "/api/export/preview").route, handle_export_preview()},
      {match_route("POST", "/api/render/preview").route, handle_render_preview()},
      {match_route("POST", "/api/export/download").route, handle_export_download()},
      {match_route("POST", "/api/render/download").route, handle_render_download()},
  };
}

}  // namespace tarnel::server

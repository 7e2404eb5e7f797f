/*
 * Draws a picture for the agent in one of two modes, chosen by whether the arguments carry a
 * scope. Without a scope, a blocking job draws the picture and reads the layout kernel, and its
 * callback turns both into a description and a picture item. With a scope, the request goes to the
 * output API as a preview or a final stage. Refusals found before any work starts go straight to
 * `done`, and each such path returns at once so that `done` is not used again after being called.
 */
#include "visual-cli/mcp/render_tool.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/tool_steps.h"
#include "visual-cli/mcp/view_tools.h"
#include "visual-cli/mcp_output/base64.h"
#include "visual-cli/mcp_output/output_tool_steps.h"
#include "visual-cli/output_api/output_jobs.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/model/view_state.h"
#include "visual-core/output/source_render.h"
#include "visual-core/render/render_request.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

// Each default fills only its own side: a width of 800 with no height gives 800 by 1250.
inline constexpr std::uint32_t kRenderDefaultWidth = 2000;
inline constexpr std::uint32_t kRenderDefaultHeight = 1250;

// What a legacy render job brings back: the picture, then the view's layout kernel read after it.
struct LegacyRender {
  std::expected<visual::RenderedPicture, std::string> picture;
  // Starts as a placeholder error, because the kernel is read only after a picture succeeds.
  // `legacy_render_outcome` tests the picture first, so the placeholder is not what a failed
  // drawing reports.
  std::expected<visual::LayoutKernel, visual::CoreError> kernel =
      std::unexpected(visual::CoreError::request(std::string()));
};

// There is no default label, so a compiler that checks switches can point out a new enumerator.
// The live view leaves the switch and shares the final return.
std::string_view render_target_name(RenderTargetArg target) {
  switch (target) {
    case RenderTargetArg::Meta:
      return "meta";
    case RenderTargetArg::Cypher:
      return "cypher";
    case RenderTargetArg::LiveView:
      break;
  }
  return "live-view";
}

CallToolResult render_refusal(std::string_view text) {
  return mcp_error_result(visual::CoreError::request(std::string(text)));
}

// A count the drawing did not report leaves its key out, instead of writing null or zero.
void insert_render_count(json::Object& description, std::string_view key,
                         const std::optional<std::uint32_t>& count) {
  if (count) description.insert(std::string(key), json::Value::u64(*count));
}

json::Value legacy_render_description(RenderTargetArg target,
                                      const visual::RenderedPicture& picture,
                                      visual::LayoutKernel kernel) {
  // The keys are inserted in alphabetical order; put a new one in its sorted place.
  json::Object description;
  json::Array banners;
  banners.reserve(picture.banners.size());
  for (const std::string& banner : picture.banners) banners.push_back(json::Value(banner));
  description.insert("banners", json::Value(std::move(banners)));
  description.insert("geometry_caveat",
                     json::Value(std::string(visual::geometry_caveat_for(kernel))));
  description.insert("height", json::Value::u64(picture.height));
  description.insert("links", json::Value::u64(picture.links));
  insert_render_count(description, "names_shown", picture.names_shown);
  description.insert("nodes", json::Value::u64(picture.nodes));
  description.insert("target", json::Value(std::string(render_target_name(target))));
  description.insert("truncated", json::Value(picture.truncated));
  insert_render_count(description, "types_shown", picture.types_shown);
  insert_render_count(description, "types_total", picture.types_total);
  description.insert("width", json::Value::u64(picture.width));
  return json::Value(std::move(description));
}

// The picture as the result's second item, its bytes moved.
ContentItem legacy_picture_item(visual::RenderedPicture& picture) {
  if (picture.format == visual::ImageFormat::Png) {
    const std::string& bytes = picture.bytes;
    // The picture's bytes are held in a `std::string`, while the encoder takes unsigned bytes; the
    // cast views the same buffer without copying it.
    return ImageContent{
        base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
        "image/png"};
  }
  // This moves the bytes out, so the caller must not read `picture.bytes` afterwards.
  return TextContent{lenient_output_text(std::move(picture.bytes))};
}

// Failures are peeled from the outside in: the job itself, the drawing, then the kernel read. Only
// the first is an internal error; the other two become error results the agent can read. The
// dereferences below rely on these checks having passed.
ToolOutcome legacy_render_outcome(RenderTargetArg target, TaskResult<LegacyRender> finished) {
  if (!finished) return mcp_internal_error("render task failed: " + finished.error().message);
  if (!finished->picture) {
    return mcp_error_result(visual::CoreError::request(std::move(finished->picture).error()));
  }
  if (!finished->kernel) return mcp_error_result(finished->kernel.error());
  visual::RenderedPicture& picture = *finished->picture;
  const json::Value description = legacy_render_description(target, picture, *finished->kernel);
  return legacy_output_result(description, legacy_picture_item(picture));
}

// Settles the source and the refusals first, then copies the settings and starts the job. Only the
// cypher target reads `query` and `params`.
void legacy_render(const McpToolServer& server, RenderArgs args, ToolDone done) {
  visual::RenderRequest request;
  switch (args.target) {
    case RenderTargetArg::LiveView:
      request.source.source = visual::RenderSource::LiveView{};
      break;
    case RenderTargetArg::Meta:
      request.source.source = visual::RenderSource::Meta{};
      break;
    case RenderTargetArg::Cypher: {
      if (!args.query) return done(render_refusal(kCypherTargetNeedsQuery));
      visual::CypherRequest query;
      query.query = std::move(*args.query);
      if (args.params) query.params = std::move(*args.params);
      request.source.source = std::move(query);
      break;
    }
  }
  // Tested after the target, so a cypher call with neither a query nor a drawable layout is told
  // about the query first.
  if (args.layout == visual::LayoutKernel::Simulation) {
    return done(render_refusal(kSimulationIsNotAnImage));
  }
  request.format = args.format;
  request.width = args.width.value_or(kRenderDefaultWidth);
  request.height = args.height.value_or(kRenderDefaultHeight);
  request.seed = args.seed;
  request.theme = args.theme;
  request.kernel = args.layout;
  // The job holds its own copy of the session pointer and owns the request, since it may still run
  // after this function has returned and `server` is only a reference.
  auto job = [session = server.state.session, request = std::move(request)]() {
    LegacyRender found{visual::render_live_view(*session, request)};
    if (found.picture) found.kernel = visual::session_layout_kernel(*session);
    return found;
  };
  // `std::function` needs a copyable callable, so whatever this callback captures, `done`
  // included, must be copyable.
  run_blocking("render", std::move(job),
               std::function<void(TaskResult<LegacyRender>)>(
                   [target = args.target, done = std::move(done)](TaskResult<LegacyRender> found) {
                     done(legacy_render_outcome(target, std::move(found)));
                   }));
}

void captured_render(const McpToolServer& server, RenderArgs args, ToolDone done) {
  // The scope already says what is drawn, so a setting that names another source or asks for
  // identity mappings is refused before the scope is even validated.
  if (args.target != RenderTargetArg::LiveView || args.query || args.params ||
      args.capture.include_identity) {
    return done(render_refusal(kCapturedImageSettings));
  }
  auto scope = validate_output_scope(args.capture);
  if (!scope) return done(mcp_error_result(scope.error()));
  visual::RenderOutputRequest request;
  request.capture = capture_request_of(std::move(*scope));
  request.preview_digest = std::move(args.capture.preview_digest);
  request.settings.format = args.format;
  request.settings.width = args.width.value_or(kRenderDefaultWidth);
  request.settings.height = args.height.value_or(kRenderDefaultHeight);
  request.settings.seed = args.seed;
  request.settings.theme = args.theme;
  // The captured request always names a kernel, whereas the legacy one passes an absent layout on
  // as absent.
  request.settings.kernel = args.layout.value_or(visual::LayoutKernel::Auto);
  // A digest marks the final stage and its absence the preview. The flag is read before `request`
  // is moved away, and both the API call and its callback need the same value.
  const bool final = request.preview_digest.has_value();
  output_api_render(server.state, std::move(request), final,
                    render_output_then_stage(final, std::move(done)));
}

}  // namespace

void render(const McpToolServer& server, RenderArgs args, ToolDone done) {
  // Runs before the mode is chosen, so a refusal here starts neither.
  if (auto refusal = capture_fields_without_scope(args.capture)) return done(std::move(*refusal));
  if (args.capture.scope) return captured_render(server, std::move(args), std::move(done));
  legacy_render(server, std::move(args), std::move(done));
}

void render_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                 ToolDone done) {
  decode_and_run_tool<RenderArgs>(server, call, std::move(done), &decode_render_args, &render);
}

}  // namespace tarnel::server

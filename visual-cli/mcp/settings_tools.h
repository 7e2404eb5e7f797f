#pragma once
// The agent's steering and settings tools: they point the human at things, arrange, filter, style
// and compute over what is already loaded, and never load or remove anything themselves.
//
//   tool            request                       step (tool_steps.h)   answer
//   focus           focus {slots}                 mcp_submit_request    {"connected_viewers",
//                                                                        "framed","request_id",
//                                                                        "slots","stamp"}
//   highlight       [search, private] then        mcp_read_request,     {"concept",
//                   highlight {slots, concept}    mcp_submit_request    "connected_viewers",
//                                                                        "marked","request_id",
//                                                                        "search","slots","stamp"}
//   set_caption     caption {caption_by}          mcp_apply_settings    {"request_id","state"}
//   set_layout      layout {kernel, seed_slot}    mcp_submit_request    the layout answer below
//   set_subset      subset {predicates}           mcp_apply_settings    {"request_id","state"}
//   set_appearance  appearance, presentation      mcp_submit_request,   the appearance record
//                   or style                      mcp_apply_settings    with "connected_viewers",
//                                                                        "request_id","stamp"; or
//                                                                        {"request_id","state"}
//   calculate       calculate {kind, id}          mcp_apply_settings    {"request_id","state"}
//
// Each accepted call sends exactly one shared request (a highlight by search adds one private read
// before it), so it is one committed change and one publication to every attached browser; every
// check the tool makes itself runs before anything is sent, so a refused call changes nothing.
// "connected_viewers" is the broadcast channel's receiver count, read once the change has been
// published.
//
// The filters, the appearance channels, the presentation settings and the calculate request are
// handed to the session through their JSON forms and the browser's readers, so that the agent's
// door and the browser's accept and refuse alike. A highlight by search without "expected" pins
// the stamp read before the search: a change committed between the search and the highlight turns
// the highlight into a revision conflict instead of marking slots that changed meaning.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp/tool_steps.h"
#include "visual-core/model/search_record.h"

namespace tarnel::server {

inline constexpr std::string_view kNotALayoutReply =
    "a layout request answered with something other than a layout";
inline constexpr std::string_view kNotAnAppearanceReply =
    "appearance returned an unexpected response";
inline constexpr std::string_view kNotSearchHits =
    "a search request answered with something other than search hits";

void focus(const McpToolServer& server, SharedArgs<FocusArgs> args, ToolDone done);
void highlight(const McpToolServer& server, SharedArgs<HighlightArgs> args, ToolDone done);
void set_caption(const McpToolServer& server, SharedArgs<CaptionArgs> args, ToolDone done);
void set_layout(const McpToolServer& server, SharedArgs<LayoutArgs> args, ToolDone done);
void set_subset(const McpToolServer& server, SharedArgs<SubsetArgs> args, ToolDone done);
void set_appearance(const McpToolServer& server, SharedArgs<AppearanceArgs> args, ToolDone done);
void calculate(const McpToolServer& server, SharedArgs<CalculateArgs> args, ToolDone done);

// The steps of the tools above, each from a step's answer to the agent's.
//
// A focus or highlight answer: the refusal or failure as it came, else the tool's own object
// around the shared reply (whatever its kind), the viewer count read now.
[[nodiscard]] ToolOutcome mcp_steering_outcome(const AppState& state, SubmitAnswer answer,
                                               json::Object echo);
// The search's slots to highlight and its summary {"bound","hits","hits_not_loaded"}: the hits
// held by a slot, in hit order. A reply other than search hits is -32603 "a search request
// answered with something other than search hits".
struct HighlightSearch {
  std::vector<std::uint32_t> slots;
  json::Value summary;
};
[[nodiscard]] std::expected<HighlightSearch, ToolOutcome> mcp_highlight_search_outcome(
    ReadAnswer answer);
// A layout answer {"connected_viewers","geometry_caveat","kernel_chosen","kernel_requested",
// "layout_ms","request_id","seed_slot","slots_placed","stamp"}; another reply kind is -32603 "a
// layout request answered with something other than a layout".
[[nodiscard]] ToolOutcome mcp_layout_outcome(const AppState& state, SubmitAnswer answer);
// An appearance answer: the view's appearance record after the change with "connected_viewers",
// "request_id" and "stamp" added; another reply kind is -32603 "appearance returned an unexpected
// response".
[[nodiscard]] ToolOutcome mcp_appearance_outcome(const AppState& state, SubmitAnswer answer);

// The two halves of a highlight by search, apart. The options to send: the agent's own when they
// carry "expected", else pinned to the session's stamp read now (a poisoned lock is -32603). Then,
// once the search has answered, the highlight of the hits that hold a slot, sent with the options.
[[nodiscard]] std::expected<SharedOptions, McpError> highlight_pinned_options(
    const AppState& state, SharedOptions options);
void highlight_found(const AppState& state, visual::HighlightConcept concept_kind,
                     SharedOptions options, ReadAnswer search, ToolDone done);

void focus_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                ToolDone done);
void highlight_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done);
void set_caption_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done);
void set_layout_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);
void set_subset_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);
void set_appearance_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                         ToolDone done);
void calculate_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done);

}  // namespace tarnel::server

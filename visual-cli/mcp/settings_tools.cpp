/*
 * Turns decoded tool arguments into session requests and the session's answers into tool outcomes.
 * Each tool builds its request, hands it to a step function and answers through the `done`
 * callback, either straight away when a check fails or once the step has answered. Focus,
 * highlight, layout and channel-only appearance calls shape their own answer from the dispatcher
 * outcome; the others leave the answer to the settings step. A highlight by search chains two
 * steps: it settles the options, searches, then sends the slots found. Values needed for the
 * answer are copied out before the request that holds them is moved away.
 */
#include "visual-cli/mcp/settings_tools.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/filter_arg_value.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/view_tools.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-cli/request/appearance_input_reader.h"
#include "visual-cli/request/presentation_settings_reader.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/subset_filter_reader.h"
#include "visual-core/appearance/appearance_input.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"
#include "visual-core/model/server_layout.h"
#include "visual-core/model/shared_snapshot.h"
#include "visual-core/model/view_state.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_snapshot_values.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

// A step's answer that is not a dispatcher outcome, as the agent receives it; none for an outcome.
std::optional<ToolOutcome> settings_tool_unsettled(SubmitAnswer& answer) {
  // The error is moved out, so `answer` is spent once this returns an outcome. When it returns
  // none, both failure alternatives are ruled out and the callers go on to take the
  // DispatchOutcome with std::get, which would throw on another alternative.
  if (McpError* error = std::get_if<McpError>(&answer)) return ToolOutcome(std::move(*error));
  if (visual::CoreError* refusal = std::get_if<visual::CoreError>(&answer)) {
    return ToolOutcome(mcp_error_result(*refusal));
  }
  return std::nullopt;
}

// "request_id", "stamp" and, read now, "connected_viewers" of a shared reply, added to `answer`.
CallToolResult settings_tool_shared_answer(const AppState& state, const DispatchOutcome& outcome,
                                           json::Object answer) {
  // The key is written even without an id, as null, so the agent finds the same keys in every
  // shared answer.
  answer.insert("request_id",
                outcome.request_id ? json::Value(*outcome.request_id) : json::Value(nullptr));
  answer.insert("stamp", visual::serialize_optional_revision_stamp_to_value(outcome.stamp));
  // Read last, once the change has been published.
  answer.insert("connected_viewers", json::Value::u64(state.updates.receiver_count()));
  return mcp_text_result(json::Value(std::move(answer)));
}

// Keeps order and duplicates: slots 7, 3, 7 are listed as 7, 3, 7.
json::Value settings_tool_slot_list(const std::vector<std::uint32_t>& slots) {
  json::Array list;
  list.reserve(slots.size());
  for (std::uint32_t slot : slots) list.push_back(json::Value::u64(slot));
  return json::Value(std::move(list));
}

// For tools with no answer of their own: `done` goes to the settings step as it is, so nothing
// here shapes the result.
void settings_tool_apply(const McpToolServer& server, SharedOptions options,
                         visual::Request::Kind kind, ToolDone done) {
  mcp_apply_settings(server.state, std::move(options), visual::Request{std::move(kind)},
                     std::move(done));
}

// The highlight request sent, answered with what was marked and the search summary.
void settings_tool_send_highlight(const AppState& state, visual::HighlightRequest request,
                                  SharedOptions options, json::Value search, ToolDone done) {
  // The echo is filled before the request is moved into the submit call below; afterwards its slot
  // list could no longer be read.
  json::Object echo;
  echo.insert("concept",
              json::Value(std::string_view(
                  request.concept_kind == visual::HighlightConcept::Selected ? "selected"
                                                                             : "highlighted")));
  // Counts the slots as sent, not what the session did with them: slots 4, 4, 9 give "marked" 3.
  echo.insert("marked", json::Value::u64(request.slots.size()));
  echo.insert("search", std::move(search));
  echo.insert("slots", settings_tool_slot_list(request.slots));
  // The callback owns copies of the state and the echo, so it does not depend on this call's
  // references still being alive. It moves the echo and `done` out, so it can serve one answer
  // only.
  mcp_submit_request(
      state, std::move(options), visual::Request{std::move(request)},
      [state, echo = std::move(echo), done = std::move(done)](SubmitAnswer answer) mutable {
        done(mcp_steering_outcome(state, std::move(answer), std::move(echo)));
      });
}

// A channel name as sent: left out when not given, null or the text.
void settings_tool_channel_name(json::Object& channels, std::string_view key,
                                const GivenArg<std::string>& name) {
  // The argument has two levels. Not given leaves the key out, given as null writes null, and
  // given as "degree" writes that text. Writing null in the first case would lose the difference
  // between leaving a channel alone and naming it null.
  if (!name) return;
  channels.insert(std::string(key), *name ? json::Value(**name) : json::Value(nullptr));
}

void settings_tool_channel_field(json::Object& channels, std::string_view key,
                                 const GivenArg<FieldArg>& field) {
  // The same three states as for a channel name, with the field written in its serialized
  // reference form.
  if (!field) return;
  channels.insert(std::string(key),
                  *field ? visual::serialize_field_ref_to_value(field_ref_from_arg(**field))
                         : json::Value(nullptr));
}

// The channel keys through the browser's reader and the consistency check: the appearance input
// as the session takes it (legacy names folded, the canonical fields in their three states).
std::expected<visual::AppearanceInput, McpError> settings_tool_appearance_input(
    const AppearanceArgs& args) {
  // With no channel given this stays an empty object, which still goes through the reader and the
  // check.
  json::Object channels;
  settings_tool_channel_name(channels, "color_by", args.color_by);
  settings_tool_channel_name(channels, "size_by", args.size_by);
  settings_tool_channel_field(channels, "color_field", args.color_field);
  settings_tool_channel_field(channels, "size_field", args.size_field);
  auto sent = read_tree(json::Value(std::move(channels)), [](json::Source& source) {
    return appearance_input_record().decode(source);
  });
  // A failure here is reported as an internal error, not as invalid parameters, and so is a failed
  // consistency check below.
  if (!sent) return std::unexpected(mcp_internal_error(sent.error().text()));
  auto checked = visual::appearance_input_canonicalize(std::move(*sent));
  if (!checked) return std::unexpected(mcp_internal_error(std::move(checked.error())));
  // Turns the one-level name left by the check into the two-level input: no name becomes "not
  // given", and a name is wrapped as given with a value. The inner optional is built explicitly so
  // that the two levels stay apart.
  const auto fold = [](std::optional<std::string>& name) -> visual::ChannelNameInput {
    if (!name) return std::nullopt;
    return std::optional<std::string>(std::move(*name));
  };
  // The field channels are moved over as the check left them; only the two names need the extra
  // level.
  return visual::AppearanceInput{fold(checked->color_by), fold(checked->size_by),
                                 std::move(checked->color_field), std::move(checked->size_field)};
}

}  // namespace

ToolOutcome mcp_steering_outcome(const AppState& state, SubmitAnswer answer, json::Object echo) {
  // Must come before the std::get below, which relies on the failures having been returned
  // already.
  if (auto unsettled = settings_tool_unsettled(answer)) return std::move(*unsettled);
  return settings_tool_shared_answer(state, std::get<DispatchOutcome>(answer), std::move(echo));
}

std::expected<HighlightSearch, ToolOutcome> mcp_highlight_search_outcome(ReadAnswer answer) {
  if (McpError* error = std::get_if<McpError>(&answer)) {
    return std::unexpected(ToolOutcome(std::move(*error)));
  }
  if (visual::CoreError* refusal = std::get_if<visual::CoreError>(&answer)) {
    return std::unexpected(ToolOutcome(mcp_error_result(*refusal)));
  }
  // The reply can hold other kinds, so the pointer is tested before any hit is read.
  const auto* hits = std::get<SessionReply>(answer).as<visual::SearchResponse>();
  if (hits == nullptr) {
    return std::unexpected(ToolOutcome(mcp_internal_error(std::string(kNotSearchHits))));
  }
  HighlightSearch found;
  // Hits without a slot cannot be marked, so they are left out here and only counted in the
  // summary. With five hits of which two hold no slot, three slots are kept, "hits" is 5 and
  // "hits_not_loaded" is 2.
  for (const visual::SearchHit& hit : hits->hits) {
    if (hit.slot) found.slots.push_back(*hit.slot);
  }
  json::Object summary;
  summary.insert("bound", visual::serialize_bound_info_to_value(hits->bound));
  summary.insert("hits", json::Value::u64(hits->hits.size()));
  // Cannot drop below zero, since each hit adds at most one slot.
  summary.insert("hits_not_loaded", json::Value::u64(hits->hits.size() - found.slots.size()));
  found.summary = json::Value(std::move(summary));
  return found;
}

ToolOutcome mcp_layout_outcome(const AppState& state, SubmitAnswer answer) {
  if (auto unsettled = settings_tool_unsettled(answer)) return std::move(*unsettled);
  const DispatchOutcome& outcome = std::get<DispatchOutcome>(answer);
  const auto* layout = outcome.reply.as<visual::ServerLayout>();
  if (layout == nullptr) return mcp_internal_error(std::string(kNotALayoutReply));
  const visual::LayoutMeta& meta = layout->meta;
  json::Object summary;
  // The caveat follows the kernel that was chosen, not the one requested; the answer reports both,
  // so the agent can see when they differ.
  summary.insert("geometry_caveat",
                 json::Value(std::string(visual::geometry_caveat_for(meta.kernel_chosen))));
  visual::serialize_layout_kernel_field_to_value(summary, "kernel_chosen", meta.kernel_chosen);
  visual::serialize_layout_kernel_field_to_value(summary, "kernel_requested",
                                                 meta.kernel_requested);
  // JSON has no NaN or infinity, so a time that is not finite is written as null.
  summary.insert("layout_ms", std::isfinite(meta.layout_ms) ? json::Value::f64(meta.layout_ms)
                                                            : json::Value(nullptr));
  summary.insert("seed_slot",
                 meta.seed_slot ? json::Value::u64(*meta.seed_slot) : json::Value(nullptr));
  summary.insert("slots_placed", json::Value::u64(meta.live_count));
  // `outcome` refers into `answer`, which this function owns, so the layout read above stays valid
  // up to this call.
  return settings_tool_shared_answer(state, outcome, std::move(summary));
}

ToolOutcome mcp_appearance_outcome(const AppState& state, SubmitAnswer answer) {
  if (auto unsettled = settings_tool_unsettled(answer)) return std::move(*unsettled);
  const DispatchOutcome& outcome = std::get<DispatchOutcome>(answer);
  const auto* snapshot = outcome.reply.as<visual::SharedSnapshotMeta>();
  // The reply's kind is tested first, even when a publication is there to replace it: a wrong
  // reply is an error either way.
  if (snapshot == nullptr) return mcp_internal_error(std::string(kNotAnAppearanceReply));
  // The committed publication holds the view after the change.
  if (outcome.publication) snapshot = &outcome.publication->meta;
  json::Value appearance = visual::serialize_appearance_to_value(snapshot->appearance);
  // The appearance record itself becomes the answer object, and the shared keys are added beside
  // its own. This relies on the serializer returning a JSON object.
  return settings_tool_shared_answer(state, outcome, std::move(appearance.as_object()));
}

void focus(const McpToolServer& server, SharedArgs<FocusArgs> args, ToolDone done) {
  // Count and list are taken now because the slots are moved into the request below. "framed" is
  // therefore the number of slots asked for, duplicates included.
  json::Object echo;
  echo.insert("framed", json::Value::u64(args.args.slots.size()));
  echo.insert("slots", settings_tool_slot_list(args.args.slots));
  mcp_submit_request(server.state, std::move(args.options),
                     visual::Request{visual::FocusRequest{std::move(args.args.slots)}},
                     [state = server.state, echo = std::move(echo),
                      done = std::move(done)](SubmitAnswer answer) mutable {
                       done(mcp_steering_outcome(state, std::move(answer), std::move(echo)));
                     });
}

std::expected<SharedOptions, McpError> highlight_pinned_options(const AppState& state,
                                                                SharedOptions options) {
  // The agent's own expectation wins and the session's stamp is not read at all.
  if (options.expected) return options;
  auto stamp = visual::session_current_stamp(*state.session);
  if (!stamp) return std::unexpected(mcp_internal_error(visual::core_error_display(stamp.error())));
  // Generation and revision come from the same reading of the stamp, so the pin names one state of
  // the session.
  options.expected = ExpectedArg{std::move(stamp->generation), std::move(stamp->revision)};
  return options;
}

void highlight_found(const AppState& state, visual::HighlightConcept concept_kind,
                     SharedOptions options, ReadAnswer search, ToolDone done) {
  auto found = mcp_highlight_search_outcome(std::move(search));
  // A failed search ends the call here, before any highlight is sent.
  if (!found) return done(std::move(found.error()));
  // A search whose hits hold no slot still sends a highlight, with an empty slot list and "marked"
  // 0. The summary tells the agent whether there were no hits or only hits that are not loaded.
  settings_tool_send_highlight(state,
                               visual::HighlightRequest{std::move(found->slots), concept_kind},
                               std::move(options), std::move(found->summary), std::move(done));
}

void highlight(const McpToolServer& server, SharedArgs<HighlightArgs> args, ToolDone done) {
  HighlightArgs& own = args.args;
  // The two forms exclude each other here: with a search text, the slots in the arguments are not
  // used. Without one, the given slots are sent at once with the options unpinned, and "search" is
  // null in the answer.
  if (!own.search) {
    return settings_tool_send_highlight(
        server.state, visual::HighlightRequest{std::move(own.slots), own.concept_kind},
        std::move(args.options), json::Value(nullptr), std::move(done));
  }
  // Has to run before the search is sent. Pinned in the callback instead, the stamp would already
  // include a change made during the search, and the conflict would go unnoticed.
  auto options = highlight_pinned_options(server.state, std::move(args.options));
  if (!options) return done(std::move(options.error()));
  // The match mode is fixed to Contains; the agent's arguments supply only the text and the node
  // type.
  visual::SearchRequest search{std::move(*own.search), std::move(own.node_type), std::nullopt,
                               visual::SearchMode::Contains, std::nullopt};
  // The pinned options, the concept and `done` travel in the callback to the second half, together
  // with a copy of the state, so the highlight can be sent after this function has returned.
  mcp_read_request(
      server.state, visual::Request{std::move(search)},
      [state = server.state, concept_kind = own.concept_kind, options = std::move(*options),
       done = std::move(done)](ReadAnswer answer) mutable {
        highlight_found(state, concept_kind, std::move(options), std::move(answer),
                        std::move(done));
      });
}

void set_caption(const McpToolServer& server, SharedArgs<CaptionArgs> args, ToolDone done) {
  settings_tool_apply(server, std::move(args.options),
                      visual::CaptionRequest{std::move(args.args.caption_by)}, std::move(done));
}

// Uses the plain submit step because the answer is built from the layout reply, which the settings
// step would not hand back here.
void set_layout(const McpToolServer& server, SharedArgs<LayoutArgs> args, ToolDone done) {
  mcp_submit_request(server.state, std::move(args.options),
                     visual::Request{visual::LayoutRequest{args.args.kernel, args.args.seed_slot}},
                     [state = server.state, done = std::move(done)](SubmitAnswer answer) {
                       done(mcp_layout_outcome(state, std::move(answer)));
                     });
}

void set_subset(const McpToolServer& server, SharedArgs<SubsetArgs> args, ToolDone done) {
  // A filter the reader refuses is answered as invalid parameters with the reader's own message,
  // unlike the round trips in the tools below, whose failures are internal errors.
  auto filters = deserialize_subset_filters_from_value(
      serialize_subset_filters_to_value(args.args.predicates));
  // Read from a value tree, the reader's text has no position to add.
  if (!filters) return done(McpError{kMcpInvalidParams, std::move(filters.error().message)});
  settings_tool_apply(server, std::move(args.options), visual::SubsetRequest{std::move(*filters)},
                      std::move(done));
}

// Chooses one of three requests. Without presentation settings the channels go alone and the
// answer is the appearance record. With settings and no channel the settings go alone. With both,
// a style request carries them together. For example, "color_by" alone takes the first route, and
// adding a presentation takes the third.
void set_appearance(const McpToolServer& server, SharedArgs<AppearanceArgs> args, ToolDone done) {
  const AppearanceArgs& own = args.args;
  // Tests only whether an argument was given, so a channel sent as null counts: null "size_by"
  // with a presentation makes a style request, not a settings request.
  const bool channels_given = own.color_by || own.size_by || own.color_field || own.size_field;
  // Built before the routes part, so a channel error ends the call before the presentation
  // settings are looked at.
  auto input = settings_tool_appearance_input(own);
  if (!input) return done(std::move(input.error()));
  if (!own.presentation) {
    return mcp_submit_request(server.state, std::move(args.options),
                              visual::Request{std::move(*input)},
                              [state = server.state, done = std::move(done)](SubmitAnswer answer) {
                                done(mcp_appearance_outcome(state, std::move(answer)));
                              });
  }
  // Through the settings' JSON form: a float beyond the 32-bit range is written null and refused.
  auto settings = read_tree(visual::serialize_presentation_settings_to_value(*own.presentation),
                            &read_presentation_settings);
  if (!settings) return done(mcp_internal_error(settings.error().text()));
  // The empty channel input is dropped here, and the request carries nothing about channels.
  if (!channels_given) {
    return settings_tool_apply(server, std::move(args.options), std::move(*settings),
                               std::move(done));
  }
  // One request for both parts keeps them in a single change; sent one after the other, the second
  // could be refused with the first already in place.
  settings_tool_apply(server, std::move(args.options),
                      visual::StyleRequest{std::move(*input), std::move(*settings)},
                      std::move(done));
}

void calculate(const McpToolServer& server, SharedArgs<CalculateArgs> args, ToolDone done) {
  json::Object body;
  // The kind goes out as its name and is read back by the record decoder, so the name table and
  // the decoder have to agree on every kind.
  body.insert("kind", json::Value(std::string(visual::calculation_kind_name(args.args.kind))));
  // The key is always present, with null standing for an id that was not given. The id is moved
  // out of the arguments, so it cannot be read from them afterwards.
  body.insert("calculation_id", args.args.calculation_id
                                    ? json::Value(std::move(*args.args.calculation_id))
                                    : json::Value(nullptr));
  auto request = read_tree(json::Value(std::move(body)), [](json::Source& source) {
    return calculate_request_record().decode(source);
  });
  // Nothing has been sent yet at this point, so a request the decoder refuses leaves the session
  // untouched.
  if (!request) return done(mcp_internal_error(request.error().text()));
  settings_tool_apply(server, std::move(args.options), std::move(*request), std::move(done));
}

void focus_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                ToolDone done) {
  // This and the wrappers below pair a tool with its argument decoder. The type given in angle
  // brackets has to be both what the decoder yields and what the tool takes, so a new tool needs
  // all three to match.
  decode_and_run_tool<SharedArgs<FocusArgs>>(server, call, std::move(done), &decode_focus_args,
                                             &focus);
}

void highlight_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done) {
  decode_and_run_tool<SharedArgs<HighlightArgs>>(server, call, std::move(done),
                                                 &decode_highlight_args, &highlight);
}

void set_caption_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done) {
  decode_and_run_tool<SharedArgs<CaptionArgs>>(server, call, std::move(done),
                                               &decode_set_caption_args, &set_caption);
}

void set_layout_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done) {
  decode_and_run_tool<SharedArgs<LayoutArgs>>(server, call, std::move(done),
                                              &decode_set_layout_args, &set_layout);
}

void set_subset_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done) {
  decode_and_run_tool<SharedArgs<SubsetArgs>>(server, call, std::move(done),
                                              &decode_set_subset_args, &set_subset);
}

void set_appearance_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                         ToolDone done) {
  decode_and_run_tool<SharedArgs<AppearanceArgs>>(server, call, std::move(done),
                                                  &decode_set_appearance_args, &set_appearance);
}

void calculate_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done) {
  decode_and_run_tool<SharedArgs<CalculateArgs>>(server, call, std::move(done),
                                                 &decode_calculate_args, &calculate);
}

}  // namespace tarnel::server

/*
 * Turns the decoded arguments of the two data tools into core requests, sends them down the
 * private-read path and shapes each answer into a tool outcome. The call entry points decode first
 * and then run the matching tool, whose callback holds `done` until the answer arrives. Both tools
 * settle their answers through one template and differ there only in reply type, serializer and
 * wrong-kind text.
 */
#include "visual-cli/mcp/record_tools.h"

#include <utility>
#include <vector>

#include "visual-cli/mcp/filter_arg_value.h"
#include "visual-cli/mcp/handle_arg.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/view_tools.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-core/model/request.h"
#include "visual-core/protocol/record_table_values.h"

namespace tarnel::server {

namespace {

inline constexpr std::uint32_t kRecordsPageRows = 100;

// Takes the answer apart in a fixed order: internal error, core refusal, then reply. The two early
// returns must stay ahead of `std::get`, which throws if the variant holds another alternative.
template <class Reply>
ToolOutcome record_tool_outcome(ReadAnswer answer, std::string_view wrong_kind,
                                json::Value (*serialize)(const Reply&)) {
  if (McpError* failed = std::get_if<McpError>(&answer)) return std::move(*failed);
  if (const auto* refusal = std::get_if<visual::CoreError>(&answer)) {
    return mcp_error_result(*refusal);
  }
  const Reply* reply = std::get<SessionReply>(answer).template as<Reply>();
  // Null means the read succeeded but carried another kind of reply; that is answered as an
  // internal error, not as a refusal.
  if (reply == nullptr) return mcp_internal_error(std::string(wrong_kind));
  return mcp_text_result(serialize(*reply));
}

// One generic lambda moves whichever alternative the step holds, so each alternative must be able
// to construct a `FieldPathSegment`, or the build stops here.
visual::FieldPathSegment record_tool_path_step(FieldPathArg&& step) {
  return std::visit([](auto&& one) { return visual::FieldPathSegment{std::move(one)}; },
                    std::move(step.step));
}

}  // namespace

ToolOutcome records_read_outcome(ReadAnswer answer) {
  return record_tool_outcome<visual::RecordTable>(std::move(answer), kNotARecordsReply,
                                                  &visual::serialize_record_table_to_value);
}

ToolOutcome field_detail_read_outcome(ReadAnswer answer) {
  return record_tool_outcome<visual::FieldDetailResponse>(
      std::move(answer), kNotAFieldDetailReply, &visual::serialize_field_detail_response_to_value);
}

void records(const McpToolServer& server, RecordsArgs args, ToolDone done) {
  visual::RecordsRequest request;
  request.handles = node_handles_from_args(std::move(args.handles));
  request.fields = std::move(args.fields);
  // An absent list leaves the request's `field_refs` untouched, while a present but empty one is
  // still assigned.
  if (args.field_refs) {
    std::vector<visual::FieldRef> refs;
    refs.reserve(args.field_refs->size());
    for (const FieldArg& field : *args.field_refs) refs.push_back(field_ref_from_arg(field));
    request.field_refs = std::move(refs);
  }
  // An offset of 200 with no limit asks for a page of 100 rows starting at row 200.
  request.offset = args.offset.value_or(0);
  request.limit = args.limit.value_or(kRecordsPageRows);
  // `done` moves into the callback, so nothing after this call may use it.
  mcp_read_request(server.state, visual::Request{std::move(request)},
                   [done = std::move(done)](ReadAnswer answer) {
                     done(records_read_outcome(std::move(answer)));
                   });
}

void field_detail(const McpToolServer& server, FieldDetailArgs args, ToolDone done) {
  visual::FieldDetailRequest request;
  request.handle = node_handle_from_arg(std::move(args.handle));
  request.field = std::move(args.field);
  request.path.reserve(args.path.size());
  for (FieldPathArg& step : args.path)
    request.path.push_back(record_tool_path_step(std::move(step)));
  // Passed on as given; unlike `records`, no default is filled in here.
  request.offset = args.offset;
  request.limit = args.limit;
  mcp_read_request(server.state, visual::Request{std::move(request)},
                   [done = std::move(done)](ReadAnswer answer) {
                     done(field_detail_read_outcome(std::move(answer)));
                   });
}

void records_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                  ToolDone done) {
  decode_and_run_tool<RecordsArgs>(server, call, std::move(done), &decode_records_args, &records);
}

void field_detail_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                       ToolDone done) {
  decode_and_run_tool<FieldDetailArgs>(server, call, std::move(done), &decode_field_detail_args,
                                       &field_detail);
}

}  // namespace tarnel::server

/*
 * Routes the endpoint's HTTP requests to sessions: it checks headers, finds or creates the
 * session, and leaves the JSON-RPC work to the protocol functions. POST and DELETE end in a
 * responder, while GET brings its connection along and turns it into an event stream. The session
 * table owns the sessions, and a session refers to its stream only weakly, so an expired reference
 * means the stream is gone. One mutex guards the table and the sessions' changing fields, and
 * tools run outside it. Draining is final, as its flag is never cleared.
 */
#include "visual-cli/mcp/mcp_service.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/field.hpp>

#include "visual-cli/mcp/mcp_event_stream.h"
#include "visual-cli/mcp/mcp_http.h"
#include "visual-cli/mcp/mcp_protocol.h"
#include "visual-cli/mcp/mcp_session.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/media_type.h"
#include "visual-cli/server/runtime_context.h"
#include "visual-cli/server/upgrade_connection.h"
#include "visual-cli/server/wire_response.h"

namespace tarnel::server {

namespace net = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kSessionHeader = "Mcp-Session-Id";
constexpr std::string_view kProtocolHeader = "MCP-Protocol-Version";

// The first value of the header `name`, when present.
std::optional<std::string_view> mcp_service_header(const HttpRequest& request,
                                                   std::string_view name) {
  // Header names are compared without regard to ASCII case. The returned view points into the
  // request and must not outlive it.
  for (const HttpHeader& header : request.headers) {
    if (ascii_iequals(header.name, name)) return header.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> mcp_service_header(const http::request<http::string_body>& request,
                                                   std::string_view name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return found->value();
}

// Must be owned by a shared_ptr, because the sweep timer takes a weak reference to the service
// through weak_from_this.
class McpService : public std::enable_shared_from_this<McpService> {
 public:
  McpService(AppState state, McpSessionFactory factory, McpServiceTimes times)
      : state_(std::move(state)), factory_(std::move(factory)), times_(times) {}

  // Serving starts: requests run as tasks on `runtime`, and the idle sweep is armed there.
  void start(ServerRuntime& runtime) {
    std::lock_guard lock(mutex_);
    // A second start, or a start after drain, does nothing, so there is never more than one sweep
    // timer.
    if (draining_ || executor_) return;
    executor_ = runtime.impl().context.get_executor();
    sweep_.emplace(*executor_);
    arm_sweep();
  }

  // The server drains: every stream ends, the sweep stops, and streams asked for from now on are
  // closed unanswered, so the runtime can stop.
  void drain() {
    std::lock_guard lock(mutex_);
    // Set under the same lock that open_stream and initialize take before they register anything:
    // what they registered earlier is closed or cleared here, and what comes later sees the flag.
    draining_ = true;
    for (auto& [id, session] : sessions_) close_stream(*session);
    // Requests already running hold their own reference to the session, so clearing the table does
    // not pull it from under them.
    sessions_.clear();
    if (sweep_) sweep_->cancel();
  }

  void answer(HttpRequest request, Responder respond) {
    if (request.method == "POST") return post(std::move(request), std::move(respond));
    if (request.method == "DELETE") return remove(request, respond);
    HttpResponse refusal;
    refusal.status = 405;
    // GET is listed although this function does not handle it: takes_over claims it for
    // open_stream.
    refusal.headers.push_back({"allow", "GET, POST, DELETE"});
    refusal.close = true;
    respond(std::move(refusal));
  }

  // GET: the session's standalone event stream.
  void open_stream(std::unique_ptr<UpgradeConnection> taken) {
    const auto& request = taken->request;
    if (!has_media_type(request[http::field::accept], "text/event-stream")) {
      return answer_taken_connection(
          std::move(taken),
          mcp_refusal(406, -32000, "Not Acceptable: Client must accept text/event-stream"));
    }
    auto session = session_of(mcp_service_header(request, kProtocolHeader),
                              mcp_service_header(request, kSessionHeader));
    if (!session) return answer_taken_connection(std::move(taken), std::move(session.error()));
    HttpResponse opened;
    opened.headers = event_stream_headers({{std::string(kSessionHeader), (*session)->id}});
    // Built while `taken` is still whole, since `request` refers into it and its socket is
    // released further down.
    const std::string head = open_ended_head(opened, request.version());
    std::shared_ptr<McpEventStream> stream;
    {
      std::lock_guard lock(mutex_);
      if (draining_) {
        boost::system::error_code ignored;
        taken->stream.socket().close(ignored);
        return;
      }
      // The test and the assignment below share one lock, so of two simultaneous GETs for a
      // session only one gets the stream and the other gets 409. Once the old stream is destroyed,
      // a new one may be opened.
      if (!(*session)->standalone.expired()) {
        return answer_taken_connection(
            std::move(taken),
            mcp_refusal(409, -32000,
                        "Conflict: Only one standalone event stream is allowed per session"));
      }
      stream = std::make_shared<McpEventStream>(taken->stream.release_socket(), times_.keep_alive);
      (*session)->standalone = stream;
    }
    stream->open(head);
  }

 private:
  // The session a request names, or the refusal to answer.
  std::expected<std::shared_ptr<McpSession>, HttpResponse> session_of(
      std::optional<std::string_view> protocol, std::optional<std::string_view> id) {
    // A request without the version header passes; only a named but unknown version is refused.
    if (protocol && !is_known_protocol_version(*protocol)) {
      return std::unexpected(mcp_refusal(
          400, -32000, fmt::format("Bad Request: Unsupported protocol version: {}", *protocol)));
    }
    if (!id) {
      return std::unexpected(
          mcp_refusal(400, -32000, "Bad Request: Mcp-Session-Id header is required"));
    }
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(*id));
    if (it == sessions_.end()) {
      return std::unexpected(mcp_refusal(404, -32001, "Session not found"));
    }
    // Every request that finds its session restarts the idle clock, including a GET that is then
    // refused with 409.
    it->second->last_used = std::chrono::steady_clock::now();
    return it->second;
  }

  // The order of the checks decides which refusal a client sees: 415, then 406, then 400 for a bad
  // body, and only then the session. A malformed body therefore gets 400 even when the session is
  // unknown.
  void post(HttpRequest request, Responder respond) {
    if (!has_media_type(mcp_service_header(request, "content-type").value_or(""),
                        "application/json")) {
      return respond(mcp_refusal(415, -32000,
                                 "Unsupported Media Type: Content-Type must be application/json"));
    }
    const std::string_view accept = mcp_service_header(request, "accept").value_or("");
    if (!has_media_type(accept, "application/json") ||
        !has_media_type(accept, "text/event-stream")) {
      return respond(mcp_refusal(406, -32000,
                                 "Not Acceptable: Client must accept both application/json and "
                                 "text/event-stream"));
    }
    auto message = parse_jsonrpc_message(request.body);
    if (!message) {
      return respond(mcp_refusal(400, message.error().code, message.error().message));
    }
    const std::optional<std::string_view> id = mcp_service_header(request, kSessionHeader);
    // An `initialize` that names a session takes the ordinary path and is refused by
    // mcp_call_tool. One sent as a notification without the header gets 400 from session_of.
    if (message->kind == JsonRpcKind::Request && message->method == "initialize" && !id) {
      return initialize(std::move(*message), std::move(respond));
    }
    auto session = session_of(mcp_service_header(request, kProtocolHeader), id);
    if (!session) return respond(std::move(session.error()));
    // Notifications and responses are acknowledged and go no further, but they have already
    // refreshed the session's last use.
    if (message->kind != JsonRpcKind::Request) {
      HttpResponse accepted;
      accepted.status = 202;
      accepted.close = true;
      return respond(std::move(accepted));
    }
    // Each request is a task of its own.
    auto task = [session = std::move(*session), respond = std::move(respond),
                 message = std::move(*message)]() mutable {
      // The task owns its session, so a DELETE or a sweep during a long tool call only removes the
      // table entry, and the response is still sent.
      mcp_call_tool(session->server, session->protocol_version, std::move(message),
                    [respond = std::move(respond)](std::string response) {
                      respond(mcp_event_answer({}, response));
                    });
    };
    // Posting frees the calling thread from the tool's work. Before start there is no executor,
    // and the task runs right here.
    if (auto executor = task_executor()) return net::post(*executor, std::move(task));
    task();
  }

  void initialize(JsonRpcMessage message, Responder respond) {
    // The factory runs without the lock, so a slow one does not hold up other sessions. Its
    // failure is sent as a JSON-RPC error in an event stream, and no session is created.
    auto server = factory_(state_);
    if (!server) {
      return respond(mcp_event_answer({}, jsonrpc_error_text(message.id, server.error())));
    }
    // The session is filled in completely before it enters the table, because other threads can
    // find it from then on.
    auto session = std::make_shared<McpSession>();
    session->id = new_session_id();
    session->server = std::move(*server);
    session->protocol_version = negotiate_protocol_version(requested_protocol_version(message));
    session->last_used = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      // The server is going: the request goes unanswered (the server answers 500).
      if (draining_) return;
      sessions_.emplace(session->id, session);
    }
    respond(mcp_event_answer(
        {{std::string(kSessionHeader), session->id}},
        jsonrpc_result_text(message.id, mcp_server_info_json(session->protocol_version))));
  }

  void remove(const HttpRequest& request, const Responder& respond) {
    auto session = session_of(mcp_service_header(request, kProtocolHeader),
                              mcp_service_header(request, kSessionHeader));
    if (!session) return respond(std::move(session.error()));
    {
      // session_of has released the lock by now, so another DELETE may have come first. Erasing an
      // absent id and closing a stream that is gone both do nothing, so both requests get the same
      // answer.
      std::lock_guard lock(mutex_);
      sessions_.erase((*session)->id);
      close_stream(**session);
    }
    HttpResponse ended;
    ended.close = true;
    respond(std::move(ended));
  }

  // Requires `mutex_` held, since it changes `standalone`. The stream may have ended already, in
  // which case there is nothing to close.
  static void close_stream(McpSession& session) {
    if (auto stream = session.standalone.lock()) stream->close();
    session.standalone.reset();
  }

  // The runtime itself, not a connection's strand: tasks run side by side.
  std::optional<net::any_io_executor> task_executor() {
    std::lock_guard lock(mutex_);
    return executor_;
  }

  // Drops, every 30 s, the sessions idle for 300 s with no open stream.
  // Requires: `mutex_` held.
  void arm_sweep() {
    sweep_->expires_after(times_.sweep);
    // The weak reference lets the service be destroyed while a wait is pending; a strong one would
    // keep it alive from one sweep to the next.
    sweep_->async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      if (ec) return;
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->mutex_);
      // Cancelling does not reach a handler that is already queued with success, so the flag is
      // checked again before the timer is rearmed.
      if (self->draining_) return;
      const auto now = std::chrono::steady_clock::now();
      const auto idle_limit = self->times_.idle_limit;
      std::erase_if(self->sessions_, [now, idle_limit](const auto& entry) {
        const McpSession& session = *entry.second;
        // With the default times, a session last used 299 s ago stays and one at 300 s goes, so
        // removal comes up to about 30 s late. Closing a stream does not refresh `last_used`: a
        // session whose stream ran for an hour without other requests can go at the next sweep.
        return session.standalone.expired() && now - session.last_used >= idle_limit;
      });
      self->arm_sweep();
    });
  }

  AppState state_;
  McpSessionFactory factory_;
  McpServiceTimes times_;
  std::mutex mutex_;
  // Guarded by `mutex_`.
  std::unordered_map<std::string, std::shared_ptr<McpSession>> sessions_;
  bool draining_ = false;
  std::optional<net::any_io_executor> executor_;
  // Empty until start, because a timer cannot be built without an executor.
  std::optional<net::steady_timer> sweep_;
};

}  // namespace

RouteHandler mcp_service_with_factory(AppState state, McpSessionFactory factory,
                                      McpServiceTimes times) {
  // The handler's callbacks share ownership of the service, which therefore lives as long as any
  // of them does. They ignore the state passed to them and use the one given here.
  auto service = std::make_shared<McpService>(std::move(state), std::move(factory), times);
  RouteHandler handler;
  handler.answer = [service](const AppState&, HttpRequest request, Responder respond) {
    service->answer(std::move(request), std::move(respond));
  };
  handler.take_over = [service](const AppState&, std::unique_ptr<UpgradeConnection> taken) {
    service->open_stream(std::move(taken));
  };
  handler.takes_over = [](const HttpRequest& request) { return request.method == "GET"; };
  handler.start = [service](ServerRuntime& runtime) { service->start(runtime); };
  handler.drain = [service] { service->drain(); };
  return handler;
}

RouteHandler mcp_service_new(AppState state) {
  return mcp_service_with_factory(std::move(state),
                                  [](const AppState& kept) { return mcp_tool_router(kept); });
}

}  // namespace tarnel::server

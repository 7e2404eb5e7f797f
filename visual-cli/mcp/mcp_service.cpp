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

#include "visual-cli/mcp/mcp_event_stream.h"
#include "visual-cli/mcp/mcp_http.h"
#include "visual-cli/mcp/mcp_protocol.h"
#include "visual-cli/mcp/mcp_session.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/upgrade_connection.h"

namespace tarnel::server {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view kSessionHeader = "Mcp-Session-Id";
constexpr std::string_view kProtocolHeader = "MCP-Protocol-Version";

class McpService : public std::enable_shared_from_this<McpService> {
 public:
  McpService(AppState state, McpSessionFactory factory, McpServiceTimes times)
      : state_(std::move(state)), factory_(std::move(factory)), times_(times) {}

  // The server drains: every stream ends, the sweep stops, and connections that still arrive are
  // closed unanswered, so the runtime can stop.
  void drain() {
    std::lock_guard lock(mutex_);
    draining_ = true;
    for (auto& [id, session] : sessions_) close_streams(*session);
    sessions_.clear();
    if (sweep_) sweep_->cancel();
  }

  void take_over(std::unique_ptr<UpgradeConnection> taken) {
    auto request = std::move(taken->request);
    if (!start_sweep(taken->stream.get_executor())) {
      boost::system::error_code ignored;
      taken->stream.socket().close(ignored);
      return;
    }
    auto connection =
        std::make_shared<McpEventStream>(taken->stream.release_socket(), times_.keep_alive);
    const http::verb method = request.method();
    if (method == http::verb::post) return post(connection, std::move(request));
    if (method == http::verb::get) return get(connection, request);
    if (method == http::verb::delete_) return remove(connection, request);
    connection->respond(405, {{"allow", "GET, POST, DELETE"}}, {});
  }

 private:
  using Request = http::request<http::string_body>;

  static void refuse(const std::shared_ptr<McpEventStream>& connection, unsigned status,
                     std::int32_t code, std::string_view message) {
    connection->respond(status, {{"content-type", "application/json"}},
                        refusal_body(code, message));
  }

  // The session a request names, or the refusal already sent.
  std::shared_ptr<McpSession> session_of(const std::shared_ptr<McpEventStream>& connection,
                                         const Request& request) {
    const auto protocol = request.find(kProtocolHeader);
    if (protocol != request.end() && !is_known_protocol_version(protocol->value())) {
      refuse(connection, 400, -32000,
             fmt::format("Bad Request: Unsupported protocol version: {}",
                         std::string_view(protocol->value())));
      return nullptr;
    }
    const auto header = request.find(kSessionHeader);
    if (header == request.end()) {
      refuse(connection, 400, -32000, "Bad Request: Mcp-Session-Id header is required");
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(header->value()));
    if (it == sessions_.end()) {
      refuse(connection, 404, -32001, "Session not found");
      return nullptr;
    }
    it->second->last_used = std::chrono::steady_clock::now();
    return it->second;
  }

  void post(const std::shared_ptr<McpEventStream>& connection, Request request) {
    if (!has_media_type(request[http::field::content_type], "application/json")) {
      return refuse(connection, 415, -32000,
                    "Unsupported Media Type: Content-Type must be application/json");
    }
    const std::string_view accept = request[http::field::accept];
    if (!has_media_type(accept, "application/json") ||
        !has_media_type(accept, "text/event-stream")) {
      return refuse(connection, 406, -32000,
                    "Not Acceptable: Client must accept both application/json and "
                    "text/event-stream");
    }
    auto message = parse_jsonrpc_message(request.body());
    if (!message) return refuse(connection, 400, message.error().code, message.error().message);
    if (message->kind == JsonRpcKind::Request && message->method == "initialize" &&
        request.find(kSessionHeader) == request.end()) {
      return initialize(connection, std::move(*message));
    }
    std::shared_ptr<McpSession> session = session_of(connection, request);
    if (!session) return;
    if (message->kind != JsonRpcKind::Request) return connection->respond(202, {}, {});
    track(*session, connection);
    connection->open_stream({});
    // Each request is a task of its own.
    net::post(task_executor(), [session, connection, message = std::move(*message)]() mutable {
      mcp_call_tool(
          session->server, session->protocol_version, std::move(message),
          [connection](std::string response) { connection->send_event(response, /*last=*/true); });
    });
  }

  void initialize(const std::shared_ptr<McpEventStream>& connection, JsonRpcMessage message) {
    auto server = factory_(state_);
    if (!server) {
      connection->open_stream({});
      return connection->send_event(jsonrpc_error_text(message.id, server.error()), true);
    }
    auto session = std::make_shared<McpSession>();
    session->id = new_session_id();
    session->server = std::move(*server);
    session->protocol_version = negotiate_protocol_version(requested_protocol_version(message));
    session->last_used = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      if (draining_) return connection->close();
      sessions_.emplace(session->id, session);
    }
    track(*session, connection);
    connection->open_stream({{std::string(kSessionHeader), session->id}});
    connection->send_event(
        jsonrpc_result_text(message.id, mcp_server_info_json(session->protocol_version)), true);
  }

  void get(const std::shared_ptr<McpEventStream>& connection, const Request& request) {
    if (!has_media_type(request[http::field::accept], "text/event-stream")) {
      return refuse(connection, 406, -32000,
                    "Not Acceptable: Client must accept text/event-stream");
    }
    std::shared_ptr<McpSession> session = session_of(connection, request);
    if (!session) return;
    {
      std::lock_guard lock(mutex_);
      if (!session->standalone.expired()) {
        return refuse(connection, 409, -32000,
                      "Conflict: Only one standalone event stream is allowed per session");
      }
      session->standalone = connection;
      session->streams.push_back(connection);
    }
    connection->open_stream({{std::string(kSessionHeader), session->id}});
  }

  void remove(const std::shared_ptr<McpEventStream>& connection, const Request& request) {
    std::shared_ptr<McpSession> session = session_of(connection, request);
    if (!session) return;
    {
      std::lock_guard lock(mutex_);
      sessions_.erase(session->id);
      close_streams(*session);
    }
    connection->respond(200, {}, {});
  }

  void track(McpSession& session, const std::shared_ptr<McpEventStream>& connection) {
    std::lock_guard lock(mutex_);
    std::erase_if(session.streams, [](const auto& weak) { return weak.expired(); });
    session.streams.push_back(connection);
  }

  static void close_streams(McpSession& session) {
    for (const auto& weak : session.streams) {
      if (auto stream = weak.lock()) stream->close();
    }
    session.streams.clear();
  }

  // The runtime itself, not a connection's strand: tasks run side by side.
  net::any_io_executor task_executor() {
    std::lock_guard lock(mutex_);
    return *executor_;
  }

  // Drops, every 30 s, the sessions idle for 300 s with no open stream.
  // False once draining.
  bool start_sweep(const net::any_io_executor& connection_executor) {
    std::lock_guard lock(mutex_);
    if (draining_) return false;
    if (sweep_) return true;
    auto& context =
        static_cast<net::io_context&>(net::query(connection_executor, net::execution::context));
    executor_ = context.get_executor();
    sweep_.emplace(*executor_);
    arm_sweep();
    return true;
  }

  // Requires: `mutex_` held.
  void arm_sweep() {
    sweep_->expires_after(times_.sweep);
    sweep_->async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      if (ec) return;
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->mutex_);
      if (self->draining_) return;
      const auto now = std::chrono::steady_clock::now();
      const auto idle_limit = self->times_.idle_limit;
      std::erase_if(self->sessions_, [now, idle_limit](const auto& entry) {
        McpSession& session = *entry.second;
        std::erase_if(session.streams, [](const auto& s) { return s.expired(); });
        return session.streams.empty() && now - session.last_used >= idle_limit;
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
  std::optional<net::steady_timer> sweep_;
};

}  // namespace

RouteHandler mcp_service_with_factory(AppState state, McpSessionFactory factory,
                                      McpServiceTimes times) {
  auto service = std::make_shared<McpService>(std::move(state), std::move(factory), times);
  RouteHandler handler;
  handler.take_over = [service](const AppState&, std::unique_ptr<UpgradeConnection> taken) {
    service->take_over(std::move(taken));
  };
  handler.drain = [service] { service->drain(); };
  return handler;
}

RouteHandler mcp_service_new(AppState state) {
  return mcp_service_with_factory(std::move(state),
                                  [](const AppState& kept) { return mcp_tool_router(kept); });
}

}  // namespace tarnel::server

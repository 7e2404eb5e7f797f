#include "visual-cli/ws/websocket_session.h"

#include <fmt/format.h>

#include <cstdio>
#include <sstream>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "visual-cli/dispatch/dispatch.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/connection_registry.h"
#include "visual-cli/server/upgrade_connection.h"
#include "visual-cli/ws/shared_request.h"
#include "visual-cli/ws/ws_reply.h"
#include "visual-core/change/request_id_limit.h"
#include "visual-core/protocol/error_body.h"
#include "visual-core/protocol/frame_sink.h"

namespace tarnel::server {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;

constexpr std::string_view kLagText =
    "this view moved {} update(s) ahead of this client and the skipped changes cannot be "
    "replayed; reload the page to resynchronise";

// The request line and the fields of the upgrade that the WebSocket layer answers from; the other
// fields were checked before the upgrade and play no part in it.
std::string websocket_handshake_text(const http::request<http::string_body>& request) {
  http::request<http::empty_body> handshake(request.method(), request.target(), request.version());
  for (const http::field field :
       {http::field::host, http::field::connection, http::field::upgrade,
        http::field::sec_websocket_key, http::field::sec_websocket_version,
        http::field::sec_websocket_extensions, http::field::sec_websocket_protocol}) {
    const auto [first, last] = request.equal_range(field);
    for (auto it = first; it != last; ++it) handshake.insert(field, it->value());
  }
  std::ostringstream text;
  text << handshake;
  return text.str();
}

}  // namespace

void WebSocketSession::start(std::unique_ptr<UpgradeConnection> connection, const AppState& state) {
  // The handshake is handed to the WebSocket layer as the fields it reads, followed by what the
  // client already sent past it: the layer holds these bytes in a buffer of about 1.5 KB, which a
  // browser's whole request (its cookies for 127.0.0.1 among them) easily passes.
  std::string bytes = websocket_handshake_text(connection->request);
  bytes += beast::buffers_to_string(connection->buffer.data());
  auto session = std::make_shared<WebSocketSession>(std::move(connection->stream), state,
                                                    std::move(connection->registry));
  // Frames the client sent with its upgrade are held to the limits as well.
  if (!session->ws_.next_layer().follow(connection->buffer.data())) {
    beast::error_code ignored;
    beast::get_lowest_layer(session->ws_).socket().close(ignored);
    return;
  }
  session->accept(std::move(bytes));
}

WebSocketSession::WebSocketSession(beast::tcp_stream&& stream, AppState state,
                                   std::shared_ptr<ConnectionRegistry> registry)
    : ws_(std::move(stream)), state_(std::move(state)), registry_(std::move(registry)) {}

WebSocketSession::~WebSocketSession() {
  if (drain_hook_ && registry_) registry_->remove_hook(*drain_hook_);
}

void WebSocketSession::accept(std::string handshake) {
  beast::get_lowest_layer(ws_).expires_never();
  // Each frame goes out in one gathered write (frame_limited_stream.h): its last segment, and a
  // frame shorter than a segment, leave at once instead of waiting until the client has
  // acknowledged everything sent before them.
  beast::error_code no_delay_ignored;
  beast::get_lowest_layer(ws_).socket().set_option(net::ip::tcp::no_delay(true), no_delay_ignored);
  websocket::stream_base::timeout none{};
  none.handshake_timeout = websocket::stream_base::none();
  none.idle_timeout = websocket::stream_base::none();
  none.keep_alive_pings = false;
  ws_.set_option(none);
  ws_.read_message_max(kWsIncomingMessageMax);
  ws_.auto_fragment(false);
  ws_.binary(true);
  // The handshake bytes are copied before the call returns.
  ws_.async_accept(net::buffer(handshake),
                   [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
}

void WebSocketSession::on_accept(beast::error_code ec) {
  if (ec) {
    fmt::print(stderr, "tarnel-visual: websocket upgrade failed: {}\n", ec.message());
    ended_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  attach_drain();
  if (ended_) return;
  hold_runtime();
  run_blocking(
      "websocket sync", [state = state_]() { return subscribe_and_sync(state); },
      std::function<void(TaskResult<std::expected<Subscription, std::string>>)>(
          [self =
               shared_from_this()](TaskResult<std::expected<Subscription, std::string>> r) mutable {
            std::expected<Subscription, std::string> sync =
                r ? std::move(*r) : std::unexpected(std::move(r.error().message));
            auto shared =
                std::make_shared<std::expected<Subscription, std::string>>(std::move(sync));
            // The session moves to the connection's thread: the pool keeps no reference that
            // could outlive the runtime once the posted step has released it.
            auto executor = self->ws_.get_executor();
            net::post(executor, [self = std::move(self), shared] {
              self->release_runtime();
              self->on_sync(std::move(*shared));
            });
          }));
}

void WebSocketSession::attach_drain() {
  if (!registry_) return;
  std::weak_ptr<WebSocketSession> weak = weak_from_this();
  drain_hook_ = registry_->add_hook([weak] {
    if (auto self = weak.lock()) {
      net::post(self->ws_.get_executor(), [self] { self->end(); });
    }
  });
  // The server is draining already.
  if (!drain_hook_) end();
}

void WebSocketSession::on_sync(std::expected<Subscription, std::string> sync) {
  if (ended_) return;
  synced_ = true;
  if (!sync) {
    for (visual::Frame& frame :
         ws_encode_error_reply(ApiError::internal(std::move(sync).error()), std::nullopt)) {
      outgoing_.push_back(std::move(frame));
    }
    end_after_write_ = true;
    return pump();
  }
  receiver_.emplace(std::move(sync->receiver));
  std::weak_ptr<WebSocketSession> weak = weak_from_this();
  receiver_->set_waker([weak] {
    if (auto self = weak.lock()) {
      net::post(self->ws_.get_executor(), [self] { self->pump(); });
    }
  });
  for (visual::Frame& frame : sync->frames) outgoing_.push_back(std::move(frame));
  pump();
}

void WebSocketSession::pump() {
  if (ended_ || !synced_) return;
  if (!reading_ && !handling_ && !end_after_write_) do_read();
  if (writing_) return;
  if (item_ || !outgoing_.empty()) return write_next();
  if (end_after_write_) return end();
  if (handling_) {
    // Waiting for the dispatcher: nothing is forwarded meanwhile.
    if (!answer_) return;
    for (visual::Frame& frame : *answer_) outgoing_.push_back(std::move(frame));
    answer_.reset();
    handling_ = false;
    return pump();
  }
  BroadcastEvent event = receiver_->try_recv();
  switch (event.kind) {
    case BroadcastEvent::Kind::Item:
      item_ = std::move(event.item);
      item_next_ = 0;
      return write_next();
    case BroadcastEvent::Kind::Lagged:
      for (visual::Frame& frame :
           visual::encode_error_message_frame(fmt::format(fmt::runtime(kLagText), event.missed))) {
        outgoing_.push_back(std::move(frame));
      }
      end_after_write_ = true;
      return write_next();
    case BroadcastEvent::Kind::Closed:
      return end();
    case BroadcastEvent::Kind::Empty:
      return;
  }
}

void WebSocketSession::write_next() {
  const visual::Frame* frame = nullptr;
  if (item_) {
    if (item_next_ >= item_->size()) {
      item_.reset();
      return pump();
    }
    frame = &(*item_)[item_next_++];
  } else {
    writing_frame_ = std::move(outgoing_.front());
    outgoing_.pop_front();
    frame = &writing_frame_;
  }
  if (frame->size() > kWsOutgoingFrameMax) return end();
  writing_ = true;
  ws_.next_layer().gather_frame(frame->data(), frame->size());
  ws_.async_write(
      net::buffer(*frame),
      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
}

void WebSocketSession::on_write(beast::error_code ec) {
  writing_ = false;
  if (ended_) return;
  if (ec) return end();
  // A written frame of this socket's own (the snapshot of the sync, several MB for a large view)
  // lends its buffer to the next large record instead of staying with the session.
  visual::frame_release(std::exchange(writing_frame_, {}));
  if (item_ && item_next_ >= item_->size()) item_.reset();
  pump();
}

void WebSocketSession::do_read() {
  reading_ = true;
  ws_.async_read(read_buffer_,
                 [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                   self->on_read(ec, bytes);
                 });
}

void WebSocketSession::on_read(beast::error_code ec, std::size_t) {
  reading_ = false;
  if (ended_) return;
  // End of stream, a read error, a message over the limit, or a Close (answered by the WebSocket
  // layer itself).
  if (ec) return end();
  if (!ws_.got_text()) {
    read_buffer_.consume(read_buffer_.size());
    return pump();
  }
  std::string text = beast::buffers_to_string(read_buffer_.data());
  read_buffer_.consume(read_buffer_.size());
  handle_text(std::move(text));
}

void WebSocketSession::handle_text(std::string text) {
  handling_ = true;
  auto decoded = deserialize_shared_request(text);
  if (!decoded) {
    answer_ = visual::encode_error_message_frame(
        fmt::format("could not read that request: {}", decoded.error().text()));
    return pump();
  }
  std::optional<std::string> kept = visual::request_id_echo(decoded->options.request_id);
  hold_runtime();
  dispatch_shared_request(
      state_, std::move(*decoded),
      [self = shared_from_this(), kept = std::move(kept)](DispatchResult result) mutable {
        // The answer is encoded here, on the pool, not on the connection's thread.
        visual::FrameGroup frames;
        if (!result) {
          frames = ws_encode_error_reply(result.error(), kept);
        } else if (!result->published) {
          frames = ws_encode_private_reply(result->reply, result->request_id);
        }
        auto shared = std::make_shared<visual::FrameGroup>(std::move(frames));
        // As for the sync: the last reference leaves the pool with the posted step.
        auto executor = self->ws_.get_executor();
        net::post(executor, [self = std::move(self), shared] {
          self->release_runtime();
          self->on_answer(std::move(*shared));
        });
      });
}

void WebSocketSession::on_answer(visual::FrameGroup frames) {
  if (ended_) return;
  answer_ = std::move(frames);
  pump();
}

void WebSocketSession::end() {
  if (ended_) return;
  ended_ = true;
  receiver_.reset();
  // A write may still hold the frame it was given (the current item or `writing_frame_`): both
  // live as long as the session.
  outgoing_.clear();
  if (drain_hook_ && registry_) registry_->remove_hook(*drain_hook_);
  drain_hook_.reset();
  beast::error_code ignored;
  auto& socket = beast::get_lowest_layer(ws_).socket();
  socket.shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void WebSocketSession::hold_runtime() { runtime_guard_.emplace(ws_.get_executor()); }

void WebSocketSession::release_runtime() { runtime_guard_.reset(); }

}  // namespace tarnel::server

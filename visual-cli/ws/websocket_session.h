#pragma once
// `WebSocketSession`: one browser's socket on `/ws`, from the accepted upgrade to the end of the
// connection, on the connection's strand.
//
//   accept -> sync (subscribe and snapshot on the blocking pool) -> send the sync frames ->
//   loop: a text message is decoded and dispatched, its private answer or error sent to this
//   socket alone; every broadcast item is forwarded; a lag sends the lag ERROR and ends.
//
// While a request is dispatched the socket reads no further message and starts forwarding no new
// item (an item already being written is finished first, so frames of two messages never
// interleave). Between requests one read is always pending, so incoming messages and broadcast
// items are both served and neither starves the other. One write is in flight at a time, and each
// frame is its own binary message, its last segment sent with no delay; an owned frame's buffer,
// once written, goes back to the buffers kept for large records (frame_sink.h). Pings are
// answered with a Pong of the same payload; Pongs and binary messages are ignored; a Close ends
// the session. An outgoing frame over 8,388,608 bytes, a
// failed write, a read error, an incoming frame over 16 MiB or an incoming message over 64 MiB
// (frame_limited_stream.h) ends the session silently; the server sends no Close of its own and
// logs nothing.
//
// The session holds no timer. It closes when the server drains.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "visual-cli/broadcast/broadcast_channel.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/ws/frame_limited_stream.h"
#include "visual-cli/ws/subscribe_and_sync.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::server {

struct UpgradeConnection;
class ConnectionRegistry;

// The largest frame a session writes; a larger one ends the session.
inline constexpr std::size_t kWsOutgoingFrameMax = 8 * 1024 * 1024;

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
 public:
  // Accepts the upgrade of `connection` and runs the session with its own copy of `state`.
  static void start(std::unique_ptr<UpgradeConnection> connection, const AppState& state);

  WebSocketSession(boost::beast::tcp_stream&& stream, AppState state,
                   std::shared_ptr<ConnectionRegistry> registry);
  ~WebSocketSession();

 private:
  using Executor = boost::asio::any_io_executor;

  void accept(std::string handshake);
  void attach_drain();
  void on_accept(boost::beast::error_code ec);
  void on_sync(std::expected<Subscription, std::string> sync);
  void do_read();
  void on_read(boost::beast::error_code ec, std::size_t bytes);
  void handle_text(std::string text);
  void on_answer(visual::FrameGroup frames);
  void on_wake();
  void pump();
  void write_next();
  void on_write(boost::beast::error_code ec);
  void end();
  void hold_runtime();
  void release_runtime();

  boost::beast::websocket::stream<FrameLimitedStream> ws_;
  AppState state_;
  std::shared_ptr<ConnectionRegistry> registry_;

  // All below touched only on the strand.
  std::optional<std::uint64_t> drain_hook_;
  std::optional<BroadcastReceiver> receiver_;
  boost::beast::flat_buffer read_buffer_;
  // Frames waiting to be written, in order: the rest of the message being written.
  std::deque<visual::Frame> outgoing_;
  // The owned frame being written.
  visual::Frame writing_frame_;
  // A shared broadcast item whose frames are being written, kept alive until written.
  BroadcastItem item_;
  std::size_t item_next_ = 0;
  // The answer to the request being handled, once the dispatcher returned.
  std::optional<visual::FrameGroup> answer_;
  bool synced_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool handling_ = false;
  // End once the frames written so far are out (the lag message).
  bool end_after_write_ = false;
  bool ended_ = false;
  // Keeps the runtime serving while a job of this session runs on the blocking pool.
  std::optional<boost::asio::executor_work_guard<Executor>> runtime_guard_;
};

}  // namespace tarnel::server

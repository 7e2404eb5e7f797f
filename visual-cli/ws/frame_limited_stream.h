#pragma once
// `FrameLimitedStream`: the transport under a WebSocket session, which reads the client's frame
// headers as their bytes arrive and fails the read that brings a frame whose payload is over
// `kWsIncomingFrameMax` bytes, or a data frame that takes its message over
// `kWsIncomingMessageMax`. The failure is the transport's own (`message_size`), so the WebSocket
// layer above ends the session without a Close frame of its own: the session ends silently.
//
// The scan is a small state machine over the byte stream (header, extended length, mask, payload
// skipped): it never copies or holds the bytes. Writes pass through untouched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace tarnel::server {

// The largest frame payload a session reads.
inline constexpr std::uint64_t kWsIncomingFrameMax = 16 * 1024 * 1024;
// The largest message a session reads.
inline constexpr std::uint64_t kWsIncomingMessageMax = 64 * 1024 * 1024;

// The frame boundaries of one client's byte stream.
class IncomingFrameScan {
 public:
  // Follows `size` more bytes of the stream; false once a frame or a message is over its limit
  // (and from then on).
  [[nodiscard]] bool follow(const std::uint8_t* bytes, std::size_t size);

 private:
  [[nodiscard]] bool header_done();

  bool over_ = false;
  // The header being read: its bytes so far and its whole length once known.
  std::array<std::uint8_t, 14> header_{};
  std::size_t header_read_ = 0;
  std::size_t header_size_ = 2;
  // Payload bytes of the current frame still to come.
  std::uint64_t payload_left_ = 0;
  // Payload bytes of the data message under way.
  std::uint64_t message_bytes_ = 0;
};

class FrameLimitedStream {
 public:
  using next_layer_type = boost::beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;

  explicit FrameLimitedStream(next_layer_type&& stream) : stream_(std::move(stream)) {}

  [[nodiscard]] executor_type get_executor() noexcept { return stream_.get_executor(); }
  [[nodiscard]] next_layer_type& next_layer() noexcept { return stream_; }
  [[nodiscard]] const next_layer_type& next_layer() const noexcept { return stream_; }

  // Bytes the client sent before the stream began (read with the upgrade request).
  [[nodiscard]] bool follow(boost::asio::const_buffer bytes) {
    return scan_.follow(static_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
        [this, buffers, started = false](auto& self, boost::system::error_code ec = {},
                                         std::size_t n = 0) mutable {
          if (!started) {
            started = true;
            return stream_.async_read_some(buffers, std::move(self));
          }
          if (!ec && !follow_read(buffers, n)) ec = boost::asio::error::message_size;
          self.complete(ec, n);
        },
        token, stream_);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return stream_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class MutableBuffers>
  bool follow_read(const MutableBuffers& buffers, std::size_t n) {
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         n > 0 && it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::mutable_buffer part = *it;
      const std::size_t take = std::min(n, part.size());
      if (!scan_.follow(static_cast<const std::uint8_t*>(part.data()), take)) return false;
      n -= take;
    }
    return true;
  }

  next_layer_type stream_;
  IncomingFrameScan scan_;
};

// The WebSocket layer's teardown of the transport: that of the TCP stream under it.
void teardown(boost::beast::role_type role, FrameLimitedStream& stream,
              boost::system::error_code& ec);

template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, FrameLimitedStream& stream,
                    TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

}  // namespace tarnel::server

#pragma once
// `FrameLimitedStream`: the transport under a WebSocket session, which reads the client's frame
// headers as their bytes arrive and fails the read that brings a frame whose payload is over
// `kWsIncomingFrameMax` bytes, or a data frame that takes its message over
// `kWsIncomingMessageMax`. The failure is the transport's own (`message_size`), so the WebSocket
// layer above ends the session without a Close frame of its own: the session ends silently.
//
// The scan is a small state machine over the byte stream (header, extended length, mask, payload
// skipped): it never copies or holds the bytes.
//
// Writes: the WebSocket layer offers a frame in slices of at most 64 KiB (its write loop's step),
// one system call each. The session names the payload of the frame it is about to write
// (`gather_frame`); the slices of that frame are gathered instead (each reported written once
// gathered) and the frame goes out whole when its last slice comes, in as few calls as the socket
// takes, and only then is the last slice reported written. The WebSocket layer writes nothing
// else until the frame's write has ended, so nothing can come between its slices; a write whose
// bytes are not the named payload (a control frame) passes through untouched.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>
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

  // The payload of the next frame written: its slices are gathered and written together.
  void gather_frame(const void* payload, std::size_t size) {
    gather_begin_ = reinterpret_cast<std::uintptr_t>(payload);
    gather_end_ = gather_begin_ + size;
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return boost::asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
        [this, buffers, step = WriteStep::Start, offered = std::size_t{0}](
            auto& self, boost::system::error_code ec = {}, std::size_t n = 0) mutable {
          switch (step) {
            case WriteStep::Start:
              step = gather(buffers, offered);
              if (step == WriteStep::Passed)
                return stream_.async_write_some(buffers, std::move(self));
              // A held slice is reported written at once: its caller is the write loop of the
              // frame, which offers the next slice on the report and ends only after the frame's
              // last slice went to the socket, so the report never ends a write inside the call
              // that began it. A round through the executor for each slice would cost a worker's
              // wake-up per 64 KiB per socket.
              if (step == WriteStep::Held) return self.complete(ec, offered);
              return boost::asio::async_write(stream_, std::exchange(gathered_, {}),
                                              &FrameLimitedStream::gathered_left, std::move(self));
            case WriteStep::Passed:
              return self.complete(ec, n);
            case WriteStep::Held:
              return self.complete(ec, offered);
            case WriteStep::Flushed:
              return self.complete(ec, ec ? 0 : offered);
          }
        },
        token, stream_);
  }

 private:
  enum class WriteStep { Start, Passed, Held, Flushed };

  // Gathers the slice `buffers` when it holds bytes of the named payload (`offered` is its size):
  // held, or flushed when it ends the payload; passed through otherwise.
  template <class ConstBuffers>
  WriteStep gather(const ConstBuffers& buffers, std::size_t& offered) {
    bool ours = false;
    bool last = false;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::const_buffer part = *it;
      const auto from = reinterpret_cast<std::uintptr_t>(part.data());
      if (part.size() == 0) continue;
      ours = ours || (from >= gather_begin_ && from + part.size() <= gather_end_);
      last = last || from + part.size() == gather_end_;
    }
    if (!ours) return WriteStep::Passed;
    offered = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      const boost::asio::const_buffer part = *it;
      if (part.size() == 0) continue;
      offered += part.size();
      // Slices of one payload follow each other in memory: they join the buffer before them.
      if (!gathered_.empty() &&
          static_cast<const char*>(gathered_.back().data()) + gathered_.back().size() ==
              part.data()) {
        gathered_.back() = boost::asio::const_buffer(gathered_.back().data(),
                                                     gathered_.back().size() + part.size());
      } else {
        gathered_.push_back(part);
      }
    }
    if (!last) return WriteStep::Held;
    gather_begin_ = gather_end_ = 0;
    return WriteStep::Flushed;
  }

  // The completion condition of a gathered write: everything, in steps as large as the socket
  // takes.
  static std::size_t gathered_left(const boost::system::error_code& ec, std::size_t) {
    return ec ? 0 : std::numeric_limits<std::size_t>::max();
  }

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
  // The named payload's address range, and the slices of it gathered so far.
  std::uintptr_t gather_begin_ = 0;
  std::uintptr_t gather_end_ = 0;
  std::vector<boost::asio::const_buffer> gathered_;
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

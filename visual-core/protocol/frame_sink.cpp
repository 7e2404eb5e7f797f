#include "visual-core/protocol/frame_sink.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/json/counting_writer.h"

namespace tarnel::visual {

FrameSink::FrameSink(MessageType type, std::uint64_t limit, std::size_t expected_bytes)
    : limit_(limit), type_(type) {
  // Zero-filled: what the pieces leave untouched past the payload is the padding.
  frame_.resize(kHeaderBytes + std::max<std::size_t>(expected_bytes, 64) + 4);
}

void FrameSink::grow(std::size_t needed) { frame_.resize(std::max(needed + 4, 2 * frame_.size())); }

engine::json::WriteStatus FrameSink::append(std::string_view piece) {
  const std::size_t n = piece.size();
  // The payload never passes the limit, so the subtraction cannot wrap.
  if (n > limit_ - payload_size()) {
    return std::unexpected(engine::json::byte_limit_error(limit_));
  }
  if (end_ + n + 4 > frame_.size()) grow(end_ + n);
  std::uint8_t* at = frame_.data() + end_;
  // Most pieces are a punctuation byte, a key or a short number: a byte loop beats a call.
  if (n <= 16) {
    for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<std::uint8_t>(piece[i]);
  } else {
    std::memcpy(at, piece.data(), n);
  }
  end_ += n;
  return {};
}

Frame FrameSink::finish(std::uint32_t sequence) && {
  const std::size_t length = payload_size();
  frame_.resize(kHeaderBytes + (length + 3) / 4 * 4);
  // A buffer that grew well past its payload gives the rest back: the frame may be held a while.
  if (frame_.capacity() > frame_.size() + frame_.size() / 4) frame_.shrink_to_fit();
  protocol_write_frame_header(
      frame_, FrameHeader{kProtocolVersion, static_cast<std::uint32_t>(type_), sequence, 0,
                          static_cast<std::uint32_t>(length), 0});
  return std::move(frame_);
}

}  // namespace tarnel::visual

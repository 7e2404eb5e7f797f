#include "visual-cli/ws/frame_limited_stream.h"

#include <algorithm>

namespace tarnel::server {

namespace {

// Opcodes of the frames that carry a message's data (continuation, text, binary).
bool frame_scan_is_data(std::uint8_t opcode) { return opcode <= 0x2; }

}  // namespace

bool IncomingFrameScan::follow(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0 && !over_) {
    if (payload_left_ > 0) {
      const std::size_t skip =
          static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, size));
      payload_left_ -= skip;
      bytes += skip;
      size -= skip;
      continue;
    }
    header_[header_read_++] = *bytes++;
    --size;
    if (header_read_ == 2) {
      // The whole header's length follows from its second byte: a 16- or 64-bit length, a mask.
      const std::uint8_t length7 = header_[1] & 0x7F;
      header_size_ = 2 +
                     (length7 == 126   ? 2
                      : length7 == 127 ? 8
                                       : 0) +
                     (header_[1] & 0x80 ? 4 : 0);
    }
    if (header_read_ >= 2 && header_read_ == header_size_) over_ = !header_done();
  }
  return !over_;
}

bool IncomingFrameScan::header_done() {
  const std::uint8_t length7 = header_[1] & 0x7F;
  std::uint64_t length = length7;
  if (length7 >= 126) {
    const std::size_t width = length7 == 126 ? 2 : 8;
    length = 0;
    for (std::size_t i = 0; i < width; ++i) length = (length << 8) | header_[2 + i];
  }
  const bool fin = (header_[0] & 0x80) != 0;
  const std::uint8_t opcode = header_[0] & 0x0F;
  header_read_ = 0;
  header_size_ = 2;
  payload_left_ = length;
  if (length > kWsIncomingFrameMax) return false;
  if (frame_scan_is_data(opcode)) {
    // A text or binary frame begins a message; a continuation adds to it.
    message_bytes_ = (opcode == 0x0 ? message_bytes_ : 0) + length;
    if (message_bytes_ > kWsIncomingMessageMax) return false;
    if (fin) message_bytes_ = 0;
  }
  return true;
}

void teardown(boost::beast::role_type role, FrameLimitedStream& stream,
              boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

}  // namespace tarnel::server

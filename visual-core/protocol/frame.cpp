/*
 * Lays out frames byte by byte and appends them to the caller's group. The float and integer chunk
 * builders share one template, which turns numbers into little-endian bytes and passes each slice
 * to `protocol_push_frame`; the text overload ends there too. That function takes the group's
 * current length as the sequence, so append order is wire order. Flags start at 0, and
 * `protocol_mark_terminal` patches them in place once the last frame is in.
 */
#include "visual-core/protocol/frame.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarnel::visual {
namespace {

// Shifting fixes the byte order whatever the host's own is: 10 is stored as 0A 00 00 00.
void frame_put_u32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

// Each byte is widened before its shift; a plain `at[3] << 24` would be done in signed int, where
// a byte of 0x80 or more reaches the sign bit.
std::uint32_t frame_get_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// `T` must be 4 bytes wide, or the `bit_cast` below does not compile.
template <class T>
void frame_push_chunked(FrameGroup& group, MessageType type, std::span<const T> values,
                        std::uint64_t chunk_target) {
  // Without this branch the loop would push nothing and an empty array would go unannounced.
  if (values.empty()) {
    protocol_push_frame(group, type, std::span<const std::uint8_t>{}, 0);
    return;
  }
  std::vector<std::uint8_t> bytes(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    frame_put_u32(bytes.data() + i * 4, std::bit_cast<std::uint32_t>(values[i]));
  }
  // A multiple of 8 keeps two neighbouring numbers, such as a point's x and y, in one frame. A
  // target of 20 gives 16; a target of 5 gives 0, which the next line raises to 8, since a zero
  // chunk would never advance the loop.
  std::uint64_t chunk = chunk_target / 8 * 8;
  if (chunk == 0) chunk = 8;
  std::uint32_t offset = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk, bytes.size() - at));
    protocol_push_frame(group, type, std::span<const std::uint8_t>(bytes.data() + at, take),
                        offset);
    // Five numbers are 20 bytes; with a chunk of 8 the frames carry 8, 8 and 4 bytes at offsets 0,
    // 8 and 16.
    offset += static_cast<std::uint32_t>(chunk);
    at += take;
  }
}

}  // namespace

void protocol_write_frame_header(Frame& frame, const FrameHeader& header) {
  frame_put_u32(frame.data(), header.version);
  frame_put_u32(frame.data() + 4, header.message_type);
  frame_put_u32(frame.data() + 8, header.sequence);
  frame_put_u32(frame.data() + 12, header.flags);
  frame_put_u32(frame.data() + 16, header.payload_length);
  frame_put_u32(frame.data() + 20, header.payload_offset);
}

void protocol_push_frame(FrameGroup& group, MessageType type, std::span<const std::uint8_t> payload,
                         std::uint32_t payload_offset) {
  const std::size_t length = payload.size();
  // The outer `% 4` turns a padding of 4 into 0: length 5 needs 3 bytes, length 8 none. The header
  // records the unpadded length, so a reader can tell payload from padding.
  const std::size_t padding = (4 - length % 4) % 4;
  Frame frame(kHeaderBytes + length + padding, 0);
  protocol_write_frame_header(frame,
                              FrameHeader{kProtocolVersion, static_cast<std::uint32_t>(type),
                                          static_cast<std::uint32_t>(group.size()), 0,
                                          static_cast<std::uint32_t>(length), payload_offset});
  // An empty span may hold a null pointer, which `memcpy` must not be given even for zero bytes.
  if (length > 0) std::memcpy(frame.data() + kHeaderBytes, payload.data(), length);
  group.push_back(std::move(frame));
}

void protocol_push_frame(FrameGroup& group, MessageType type, std::string_view payload,
                         std::uint32_t payload_offset) {
  protocol_push_frame(group, type,
                      std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                      payload_offset);
}

void protocol_push_chunked(FrameGroup& group, MessageType type, std::span<const float> values,
                           std::uint64_t chunk_target) {
  frame_push_chunked(group, type, values, chunk_target);
}

void protocol_push_chunked(FrameGroup& group, MessageType type,
                           std::span<const std::uint32_t> values, std::uint64_t chunk_target) {
  frame_push_chunked(group, type, values, chunk_target);
}

void protocol_mark_terminal(FrameGroup& group) {
  // Byte 12 is the flags word. It is overwritten whole, which loses nothing because every push
  // leaves it 0.
  frame_put_u32(group.back().data() + 12, kFlagTerminal);
}

FrameHeader frame_header(std::span<const std::uint8_t> frame) {
  const std::uint8_t* p = frame.data();
  return FrameHeader{frame_get_u32(p),      frame_get_u32(p + 4),  frame_get_u32(p + 8),
                     frame_get_u32(p + 12), frame_get_u32(p + 16), frame_get_u32(p + 20)};
}

}  // namespace tarnel::visual

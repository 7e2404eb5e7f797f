#pragma once
// Binary frames: everything the server pushes over the socket is a frame group, an ordered list of
// frames built by one encoder and sent in order. A frame is a 24-byte header of six little-endian
// u32 words (protocol version 10, message type, sequence within the group, flags, payload length,
// payload offset), the payload, and zero padding to a multiple of 4 bytes, so an array payload
// always starts 4-byte aligned and the peer can view it in place as 32-bit floats.
//
// A payload is one JSON document (offset 0) or one chunk of a flat array of 4-byte numbers, whose
// offset says where the chunk belongs in the whole array. The sequence counts every frame of the
// group whatever its type; it is simply the group's length at the moment of the append. The encoder
// that owns a group sets the terminal flag on its last frame after its last append
// (`protocol_mark_terminal`); frames are never changed after that.
//
// Builders act only on a group owned by the caller and take no locks.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "visual-core/protocol/message_type.h"

namespace tarnel::visual {

// One frame, header included, allocated at its exact final size.
using Frame = std::vector<std::uint8_t>;
using FrameGroup = std::vector<Frame>;

struct FrameHeader {
  std::uint32_t version = kProtocolVersion;
  std::uint32_t message_type = 0;
  std::uint32_t sequence = 0;
  std::uint32_t flags = 0;
  std::uint32_t payload_length = 0;
  std::uint32_t payload_offset = 0;

  friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

// Appends one frame: header (10, `type`, the group's current length, 0, payload length,
// `payload_offset`), the payload, its zero padding.
void protocol_push_frame(FrameGroup& group, MessageType type, std::span<const std::uint8_t> payload,
                         std::uint32_t payload_offset = 0);
void protocol_push_frame(FrameGroup& group, MessageType type, std::string_view payload,
                         std::uint32_t payload_offset = 0);

// Appends an array of 4-byte numbers as frames of `type`: each element as its 4 little-endian
// bytes, cut into chunks of the target rounded down to a multiple of 8 (at least 8), each chunk's
// offset its byte position in the array. An empty array is still announced by one empty frame at
// offset 0. Every caller passes `kChunkTargetBytes`.
void protocol_push_chunked(FrameGroup& group, MessageType type, std::span<const float> values,
                           std::uint64_t chunk_target);
void protocol_push_chunked(FrameGroup& group, MessageType type,
                           std::span<const std::uint32_t> values, std::uint64_t chunk_target);

// Sets the terminal flag on the group's last frame. Requires: the group has a frame.
void protocol_mark_terminal(FrameGroup& group);

// Writes `header` over the first `kHeaderBytes` bytes of `frame`. Requires: the frame holds them.
void protocol_write_frame_header(Frame& frame, const FrameHeader& header);

// The header of a frame. Requires: the frame holds at least `kHeaderBytes` bytes.
[[nodiscard]] FrameHeader frame_header(std::span<const std::uint8_t> frame);

}  // namespace tarnel::visual

#pragma once
// `FrameSink`: a JSON document written straight into the payload of one frame (frame.h), so that a
// large record is neither built as a separate text nor copied into its frame afterwards.
//
//   FrameSink sink(MessageType::SharedUpdate, limit, expected_bytes);
//   JsonWriter writer(sink);  ... write the record ...
//   Frame frame = std::move(sink).finish(sequence);
//
// The frame's buffer starts with room for the header and `expected_bytes` of payload and doubles
// when a piece does not fit, so the pieces of a record cost a copy each and no allocation: the
// free part of the payload, up to the limit, is the writer's window (byte_sink.h). Like
// the counting twin (counting_writer.h), the sink refuses the first piece that would carry the
// payload past `limit`, with "serialized value exceeds its {limit} byte limit", and appends
// nothing of it. `finish` writes the header (protocol version, `type`, `sequence`, no flags, the
// payload's length, offset 0) and leaves the padding zero, exactly as `protocol_push_frame` lays
// out the same payload.
//
// Buffers of large frames are kept: a group shared with `frame_group_share` hands the buffers of
// its frames of `kKeptFrameMin` bytes or more back when its last holder drops it, as
// `frame_release` does for one frame (a late joiner's snapshot, once written), and a sink
// expecting that much starts in a kept buffer large enough. A record of several MB written every
// revision then lands in pages already mapped and already cleared, instead of fresh pages faulted
// in one by one. At most `kKeptFrameCount` buffers are kept; the bytes a kept buffer holds past
// the new payload are never part of a frame.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "engine/base/json/byte_sink.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/message_type.h"

namespace tarnel::visual {

// The smallest frame whose buffer is kept, and how many are kept at most.
inline constexpr std::size_t kKeptFrameMin = 1024 * 1024;
inline constexpr std::size_t kKeptFrameCount = 2;

// `group` shared; its large frames' buffers are kept for the sinks once the last holder drops it.
[[nodiscard]] std::shared_ptr<const FrameGroup> frame_group_share(FrameGroup group);

// Lets go of a frame nobody reads any more (a socket's own frame, once written): its buffer is
// kept for the sinks when it is that large and there is room, freed otherwise.
void frame_release(Frame frame);

class FrameSink final : public engine::json::ByteSink {
 public:
  FrameSink(MessageType type, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
            std::size_t expected_bytes = 0);

  // The payload bytes written so far.
  [[nodiscard]] std::size_t payload_size() const { return used() - kHeaderBytes; }

  // The finished frame; the sink is spent.
  [[nodiscard]] Frame finish(std::uint32_t sequence) &&;

 protected:
  [[nodiscard]] engine::json::WriteStatus overflow(std::string_view piece) override;

 private:
  // Bytes in use, header included.
  [[nodiscard]] std::size_t used() const {
    return static_cast<std::size_t>(window_cursor() - reinterpret_cast<const char*>(frame_.data()));
  }
  // Opens the window after the first `used` bytes, up to the buffer's end or the limit.
  void open(std::size_t used);

  Frame frame_;
  std::uint64_t limit_;
  MessageType type_;
};

}  // namespace tarnel::visual

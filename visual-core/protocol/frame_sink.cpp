#include "visual-core/protocol/frame_sink.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/json/counting_writer.h"

namespace tarnel::visual {

namespace {

struct KeptFrameBuffers {
  std::mutex mutex;
  std::vector<Frame> buffers;
};

KeptFrameBuffers& kept_frame_buffers() {
  static KeptFrameBuffers* kept = new KeptFrameBuffers;  // never destroyed: groups may outlive exit
  return *kept;
}

// A kept buffer able to hold `bytes` without growing, or an empty one. One too small for the
// sinks of now is let go.
Frame kept_frame_take(std::size_t bytes) {
  KeptFrameBuffers& kept = kept_frame_buffers();
  Frame taken;
  std::lock_guard lock(kept.mutex);
  for (auto it = kept.buffers.begin(); it != kept.buffers.end(); ++it) {
    if (it->capacity() >= bytes) {
      taken = std::move(*it);
      kept.buffers.erase(it);
      return taken;
    }
  }
  if (!kept.buffers.empty()) kept.buffers.erase(kept.buffers.begin());
  return taken;
}

void kept_frame_give(Frame frame) {
  if (frame.capacity() < kKeptFrameMin) return;
  KeptFrameBuffers& kept = kept_frame_buffers();
  std::lock_guard lock(kept.mutex);
  if (kept.buffers.size() < kKeptFrameCount) kept.buffers.push_back(std::move(frame));
}

}  // namespace

std::shared_ptr<const FrameGroup> frame_group_share(FrameGroup group) {
  return std::shared_ptr<FrameGroup>(new FrameGroup(std::move(group)), [](FrameGroup* shared) {
    for (Frame& frame : *shared) kept_frame_give(std::move(frame));
    delete shared;
  });
}

void frame_release(Frame frame) { kept_frame_give(std::move(frame)); }

FrameSink::FrameSink(MessageType type, std::uint64_t limit, std::size_t expected_bytes)
    : limit_(limit), type_(type) {
  const std::size_t bytes = kHeaderBytes + std::max<std::size_t>(expected_bytes, 64) + 4;
  if (bytes >= kKeptFrameMin) frame_ = kept_frame_take(bytes);
  // A kept buffer keeps its length: only what it lacks is cleared.
  if (frame_.size() < bytes) frame_.resize(bytes);
  open(kHeaderBytes);
}

void FrameSink::open(std::size_t used) {
  char* const base = reinterpret_cast<char*>(frame_.data());
  // The payload never passes the limit, so the subtraction cannot wrap.
  const std::uint64_t to_limit = limit_ - (used - kHeaderBytes);
  const std::size_t to_end = frame_.size() - used;
  const std::size_t room = to_limit < to_end ? static_cast<std::size_t>(to_limit) : to_end;
  set_window(base + used, base + used + room);
}

engine::json::WriteStatus FrameSink::overflow(std::string_view piece) {
  const std::size_t n = piece.size();
  const std::size_t at = used();
  if (n > limit_ - (at - kHeaderBytes)) {
    return std::unexpected(engine::json::byte_limit_error(limit_));
  }
  // Doubling keeps the copies of a growing payload linear in its length; the buffer keeps a few
  // bytes past the payload for its padding.
  if (at + n + 4 > frame_.size()) frame_.resize(std::max(at + n + 4, 2 * frame_.size()));
  std::memcpy(frame_.data() + at, piece.data(), n);
  open(at + n);
  return {};
}

Frame FrameSink::finish(std::uint32_t sequence) && {
  const std::size_t length = payload_size();
  const std::size_t padded = (length + 3) / 4 * 4;
  frame_.resize(kHeaderBytes + padded);
  // A writer may have laid out bytes in the window that it did not keep: the padding is zeroed.
  std::memset(frame_.data() + kHeaderBytes + length, 0, padded - length);
  // A buffer that grew well past its payload gives the rest back: the frame may be held a while.
  if (frame_.capacity() > frame_.size() + frame_.size() / 4) frame_.shrink_to_fit();
  protocol_write_frame_header(
      frame_, FrameHeader{kProtocolVersion, static_cast<std::uint32_t>(type_), sequence, 0,
                          static_cast<std::uint32_t>(length), 0});
  return std::move(frame_);
}

}  // namespace tarnel::visual

#include "engine/graph/io/container/payload_inflow.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_stableOutBuffer
#include <zstd.h>

#include <algorithm>
#include <new>

#include "engine/base/huge_pages.h"

namespace tarnel::engine {

PayloadInflow::PayloadInflow(std::span<const std::uint8_t> bytes, std::size_t lag)
    : bytes_(bytes), lag_(lag) {}

PayloadInflow::PayloadInflow(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), ready_(bytes.size()), closed_(true), sound_(true) {}

std::size_t PayloadInflow::wait_past(std::size_t have) {
  if (ready() > have) return ready();
  std::unique_lock lock(mutex_);
  more_.wait(lock, [&] { return closed_ || ready() > have; });
  return ready();
}

std::size_t PayloadInflow::settled() const {
  const std::size_t in = ready();
  if (in == bytes_.size()) return in;
  return in > lag_ ? in - lag_ : 0;
}

void PayloadInflow::publish(std::size_t ready) {
  {
    const std::lock_guard lock(mutex_);
    ready_.store(ready, std::memory_order_release);
  }
  more_.notify_all();
}

bool PayloadInflow::wait_sound() {
  std::unique_lock lock(mutex_);
  more_.wait(lock, [&] { return closed_; });
  return sound_ && whole();
}

void PayloadInflow::close(bool sound) {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    sound_ = sound;
  }
  more_.notify_all();
}

namespace {

// Compressed bytes handed to the decompressor a step: each step publishes what it made, so the
// reader following the payload waits for a few hundred kilobytes at most.
constexpr std::size_t kInflowStep = std::size_t{128} << 10;

struct InflowDctxFree {
  void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

}  // namespace

std::unique_ptr<StreamedPayload> StreamedPayload::start(std::span<const std::uint8_t> compressed,
                                                        std::uint64_t min_bytes,
                                                        std::uint64_t max_bytes) {
  if (compressed.empty()) return nullptr;
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, compressed.data(), compressed.size()) != 0 ||
      header.frameType != ZSTD_frame || header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN ||
      header.frameContentSize < min_bytes || header.frameContentSize > max_bytes ||
      ZSTD_findFrameCompressedSize(compressed.data(), compressed.size()) != compressed.size()) {
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(header.frameContentSize);
  std::unique_ptr<StreamedPayload> streamed(new StreamedPayload());
  streamed->buffer_.reset(new (std::nothrow) std::uint8_t[size]);
  if (!streamed->buffer_) return nullptr;
  advise_huge_pages(streamed->buffer_.get(), size);
  // The decompressor reads back up to a window behind what it writes; a page more for the one
  // the window starts in.
  streamed->inflow_ = std::make_unique<PayloadInflow>(
      std::span<const std::uint8_t>(streamed->buffer_.get(), size),
      static_cast<std::size_t>(header.windowSize) + (std::size_t{4} << 10));
  StreamedPayload* self = streamed.get();
  streamed->thread_ = std::thread([self, compressed] { self->run(compressed); });
  return streamed;
}

StreamedPayload::~StreamedPayload() { finish(true); }

bool StreamedPayload::finish(bool stop) {
  if (stop) stop_ = true;
  if (thread_.joinable()) thread_.join();
  return complete_;
}

void StreamedPayload::drop() {
  finish(true);
  buffer_.reset();
}

void StreamedPayload::run(std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<ZSTD_DCtx, InflowDctxFree> dctx(ZSTD_createDCtx());
  // The output stays where it is from step to step, so the frame decodes straight into it.
  if (dctx && !ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_stableOutBuffer, 1))) {
    const std::span<const std::uint8_t> out_bytes = inflow_->bytes();
    ZSTD_outBuffer out{buffer_.get(), out_bytes.size(), 0};
    ZSTD_inBuffer in{compressed.data(), 0, 0};
    while (!stop_.load(std::memory_order_relaxed)) {
      in.size = std::min(compressed.size(), in.pos + kInflowStep);
      const std::size_t before_in = in.pos;
      const std::size_t before_out = out.pos;
      const std::size_t pending = ZSTD_decompressStream(dctx.get(), &out, &in);
      if (ZSTD_isError(pending)) break;
      if (out.pos != before_out) inflow_->publish(out.pos);
      if (pending == 0) {
        complete_ = in.pos == compressed.size() && out.pos == out_bytes.size();
        break;
      }
      // A step that takes nothing and makes nothing is stuck: the frame is cut short or holds
      // more than it records.
      if (in.pos == before_in && out.pos == before_out) break;
    }
  }
  inflow_->close(complete_);
}

}  // namespace tarnel::engine

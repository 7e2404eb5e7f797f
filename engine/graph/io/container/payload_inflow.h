#pragma once
// A decompressed payload that a reader may follow while it is still coming out of its stream.
//
// `PayloadInflow` holds the payload's final bytes and how many of them are in: a producer writes
// them front to back and publishes each new count, readers read only bytes already published and
// wait for more when they reach the end of them. `StreamedPayload` is such a producer: it
// decompresses one zstd frame on a thread of its own straight into a buffer of the frame's
// recorded content size, so the topology decode can walk and decode the payload's front while
// its back still decompresses.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace tarnel::engine {

class PayloadInflow {
 public:
  // Bytes of which none is in yet; the producer publishes them. `lag` is how far behind the
  // published end the producer may still read what it wrote (its back-reference window).
  PayloadInflow(std::span<const std::uint8_t> bytes, std::size_t lag);
  // Bytes all in already.
  explicit PayloadInflow(std::span<const std::uint8_t> bytes);
  PayloadInflow(const PayloadInflow&) = delete;
  PayloadInflow& operator=(const PayloadInflow&) = delete;

  // The whole payload; only its first `ready()` bytes may be read.
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
  [[nodiscard]] std::size_t ready() const { return ready_.load(std::memory_order_acquire); }
  // Whether every byte is in.
  [[nodiscard]] bool whole() const { return ready() == bytes_.size(); }
  // Waits until more than `have` bytes are in or no more will come; the bytes in then.
  std::size_t wait_past(std::size_t have);
  // The front the producer never reads again: the bytes in but the lag, or all once whole.
  [[nodiscard]] std::size_t settled() const;
  // Waits until no more will come; whether the producer found its source sound and every byte
  // is in.
  bool wait_sound();

  // Producer side: `ready` bytes are in (never fewer than before); no more will come, and
  // whether the source they came from was sound.
  void publish(std::size_t ready);
  void close(bool sound);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t lag_ = 0;
  std::atomic<std::size_t> ready_{0};
  bool closed_ = false;  // guarded by mutex_, as sound_
  bool sound_ = false;
  std::mutex mutex_;
  std::condition_variable more_;
};

class StreamedPayload {
 public:
  // The frame's decompression started on its own thread, or none when `compressed` is not a
  // single zstd frame recording a content size in [min_bytes, max_bytes], or the buffer for it
  // cannot be had.
  [[nodiscard]] static std::unique_ptr<StreamedPayload> start(
      std::span<const std::uint8_t> compressed, std::uint64_t min_bytes, std::uint64_t max_bytes);
  ~StreamedPayload();
  StreamedPayload(const StreamedPayload&) = delete;
  StreamedPayload& operator=(const StreamedPayload&) = delete;

  [[nodiscard]] PayloadInflow& inflow() { return *inflow_; }
  // Waits for the stream to end (asking it to stop first when `stop`); whether it decompressed
  // to exactly the recorded size.
  bool finish(bool stop = false);
  // Ends the stream as `finish(true)` and frees the payload: its bytes are not to be read after.
  void drop();

 private:
  StreamedPayload() = default;
  void run(std::span<const std::uint8_t> compressed);

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::unique_ptr<PayloadInflow> inflow_;
  std::atomic<bool> stop_{false};
  bool complete_ = false;  // written by the thread, read after it is joined
  std::thread thread_;
};

}  // namespace tarnel::engine

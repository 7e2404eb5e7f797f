#pragma once
// Chooses, pass by pass, where the next pass of an iterative algorithm whose passes give the same
// result on the pool as on the calling thread alone runs: the place whose last pass was quicker.
//
// Passes shared out over the pool are quicker only while the pool's threads have cores to run
// on. On a machine whose cores other processes take, a worker descheduled in the middle of its
// part holds the whole pass up for a time slice, and every later pass may meet the same; the
// calling thread alone then does better. The chooser times each pass and keeps the last time of
// each place: the first two passes run on the pool (the first may wait for workers to start), the
// third alone, and from then on each pass runs where the last time was lower. The other place is
// tried again after `kPassRetryFirst` passes; each try that loses doubles the wait (up to
// `kPassRetryMost`), one that wins sets it back, so that a place that keeps losing costs few
// passes.
//
// Not thread safe: one chooser per call, used by the thread that runs the passes.

#include <cstdint>

namespace tarnel::engine::algorithms {

inline constexpr std::uint32_t kPassRetryFirst = 4;
inline constexpr std::uint32_t kPassRetryMost = 64;

class PassChooser {
 public:
  // Whether the next pass runs on the pool.
  [[nodiscard]] bool on_pool() const;
  // Notes how long the pass `on_pool()` chose took, in nanoseconds.
  void took(std::uint64_t nanoseconds);

 private:
  enum Place : std::uint8_t { kAlone = 0, kPool = 1 };

  [[nodiscard]] Place next() const;

  std::uint64_t passes_ = 0;
  std::uint64_t last_[2] = {0, 0};  // the last pass's time per place (0: none yet)
  Place current_ = kPool;           // the place that was quicker when last compared
  std::uint32_t since_other_ = 0;   // passes at `current_` since the other place was tried
  std::uint32_t wait_ = kPassRetryFirst;
};

}  // namespace tarnel::engine::algorithms

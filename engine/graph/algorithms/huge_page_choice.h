#pragma once
// Whether the large-array allocator's next new block asks for huge pages or takes small ones.
//
// A huge page the system has at hand is cleared in a fraction of a millisecond, a few times
// quicker than its 512 small pages are each faulted in. On a virtual machine whose host takes
// back the memory its guest leaves free, a huge page is often carved from memory the host has
// taken back: the host then brings each of its small pages back on first touch, which takes
// several times longer than the guest's own faults on small pages, and such pages keep coming
// while the guest's free memory stays as it is. So once a new huge-page block was slower than
// `kSlowHugePageNanoseconds` a huge page, new blocks take small pages for
// `kSmallPagesNanoseconds`, after which huge pages are tried again.
//
// Thread safety: every function may be called from any thread (the state is one atomic).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tarnel::engine::algorithms {

// More than the small pages of a huge page take to fault in on such a machine, and several times
// what clearing a huge page at hand takes.
inline constexpr std::uint64_t kSlowHugePageNanoseconds = 1'000'000;
inline constexpr std::int64_t kSmallPagesNanoseconds = 2'000'000'000;

class HugePageChoice {
 public:
  // Whether a block made at `now` (nanoseconds on a steady clock) asks for huge pages.
  [[nodiscard]] bool huge_pages(std::int64_t now) const;
  // Notes that a block of `bytes` on huge pages took `nanoseconds` to fault in, done at `now`.
  void faulted_in(std::size_t bytes, std::uint64_t nanoseconds, std::int64_t now);

 private:
  // Until when new blocks take small pages; below every clock reading at first.
  std::atomic<std::int64_t> small_until_{INT64_MIN};
};

}  // namespace tarnel::engine::algorithms

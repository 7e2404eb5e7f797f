/*
 * Holds one point in time that a slow fault-in pushes ahead; until the clock reaches it, new
 * blocks take small pages.
 */
#include "engine/graph/algorithms/huge_page_choice.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace

bool HugePageChoice::huge_pages(std::int64_t now) const {
  return now >= small_until_.load(std::memory_order_relaxed);
}

void HugePageChoice::faulted_in(std::size_t bytes, std::uint64_t nanoseconds, std::int64_t now) {
  // Rounded up: 3 MiB counts as 2 pages, so 2 ms is still quick enough.
  const std::uint64_t pages = (bytes + kHugePageSize - 1) / kHugePageSize;
  if (nanoseconds <= pages * kSlowHugePageNanoseconds) return;
  small_until_.store(now + kSmallPagesNanoseconds, std::memory_order_relaxed);
}

}  // namespace tarnel::engine::algorithms

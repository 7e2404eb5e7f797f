#include "visual-core/slots/spiral_positions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnel::visual {
namespace {

constexpr std::uint64_t kSpiralSeed = 0x9E3779B97F4A7C15ULL;
constexpr double kSpiralCell = 140.0;

std::uint64_t spiral_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double spiral_jitter(std::uint64_t seed) {
  const auto low = static_cast<std::int64_t>(spiral_mix(seed) & 0x1FFF);
  return static_cast<double>(low - 4096) / 128.0;
}

// The largest m with m * (m + 1) <= n.
std::uint64_t spiral_completed_pairs(std::uint64_t n) {
  auto m = static_cast<std::uint64_t>((std::sqrt(4.0 * static_cast<double>(n) + 1.0) - 1.0) / 2.0);
  while (m > 0 && m * (m + 1) > n) --m;
  while ((m + 1) * (m + 2) <= n) ++m;
  return m;
}

// The cell of the slot reached after n steps. The runs come in pairs of equal length: after m
// pairs (m * (m + 1) steps) the walk stands at ((m+1)/2, (m+1)/2) for odd m and (-m/2, -m/2) for
// even m; pair m + 1 runs m + 1 cells along x, then m + 1 along y, forward when m + 1 is odd.
std::pair<std::int64_t, std::int64_t> spiral_cell(std::uint64_t n) {
  const std::uint64_t m = spiral_completed_pairs(n);
  const auto half = static_cast<std::int64_t>((m + 1) / 2);
  const std::int64_t base = m % 2 == 1 ? half : -static_cast<std::int64_t>(m / 2);
  const auto run = static_cast<std::int64_t>(m + 1);
  const std::int64_t sign = run % 2 == 1 ? 1 : -1;
  const auto rest = static_cast<std::int64_t>(n - m * (m + 1));
  if (rest <= run) return {base + sign * rest, base};
  return {base + sign * run, base + sign * (rest - run)};
}

}  // namespace

std::vector<float> spiral_slot_positions(std::uint32_t first, std::uint64_t count) {
  constexpr std::uint64_t kEndLimit = 0xFFFFFFFFULL;
  const std::uint64_t end =
      std::min<std::uint64_t>(count > kEndLimit - first ? kEndLimit : first + count, kEndLimit);
  std::vector<float> out;
  if (end <= first) return out;
  out.reserve(2 * (end - first));
  for (std::uint64_t slot = first; slot < end; ++slot) {
    const auto [cx, cy] = spiral_cell(slot);
    const std::uint64_t seed = kSpiralSeed + 2 * slot;
    out.push_back(static_cast<float>(kSpiralCell * static_cast<double>(cx) + spiral_jitter(seed)));
    out.push_back(
        static_cast<float>(kSpiralCell * static_cast<double>(cy) + spiral_jitter(seed + 1)));
  }
  return out;
}

}  // namespace tarnel::visual

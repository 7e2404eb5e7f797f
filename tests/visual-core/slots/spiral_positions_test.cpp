/*
 * Pins the layout that turns slot numbers into jittered points on a square spiral with 140-unit
 * cells. Results are flat float lists, x then y for one slot after another, so slot s of a call
 * sits at indices 2s and 2s + 1. The tests cover exact values, the cell order, independence from
 * the requested range and the upper end of the slot range.
 */
#include "visual-core/slots/spiral_positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace tarnel::visual {
namespace spiral_positions_tests {
namespace {

TEST(SpiralSlotPositions, FirstSlotsSitWhereTheJitterPutsThem) {
  const std::vector<float> positions = spiral_slot_positions(0, 2);
  ASSERT_EQ(positions.size(), 4u);
  // Exact float comparison works because these values are multiples of 1/128: -4.6328125 is
  // -593/128. Slot 1 is cell (1, 0), so its x is 140 + 13.609375.
  EXPECT_EQ(positions[0], -4.6328125f);
  EXPECT_EQ(positions[1], 25.5078125f);
  EXPECT_EQ(positions[2], 153.609375f);
  EXPECT_EQ(positions[3], -0.1484375f);
}

TEST(SpiralSlotPositions, SlotsWalkASquareSpiral) {
  // The jitter stays within [-32, 32), so the nearest grid point is the slot's cell.
  const std::pair<int, int> cells[] = {{0, 0},   {1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                                       {-1, -1}, {0, -1},  {1, -1}, {2, -1}, {2, 0},  {2, 1},
                                       {2, 2},   {1, 2},   {0, 2},  {-1, 2}, {-2, 2}, {-2, 1},
                                       {-2, 0},  {-2, -1}, {-2, -2}};
  const std::vector<float> positions = spiral_slot_positions(0, std::size(cells));
  ASSERT_EQ(positions.size(), 2 * std::size(cells));
  for (std::size_t slot = 0; slot < std::size(cells); ++slot) {
    SCOPED_TRACE(slot);
    const float x = positions[2 * slot];
    const float y = positions[2 * slot + 1];
    EXPECT_EQ(std::lround(x / 140.0f), cells[slot].first);
    EXPECT_EQ(std::lround(y / 140.0f), cells[slot].second);
    // Every coordinate is a grid point plus a multiple of 1/128 in [-32, 31.9921875].
    for (const auto& [value, cell] : {std::pair{x, cells[slot].first}, {y, cells[slot].second}}) {
      const float jitter = value - 140.0f * static_cast<float>(cell);
      EXPECT_GE(jitter, -32.0f);
      EXPECT_LE(jitter, 31.9921875f);
      // Scaling by 128, a power of two, is exact in binary floating point, so a jitter off the
      // 1/128 steps would keep a fraction here.
      EXPECT_EQ(jitter * 128.0f, std::round(jitter * 128.0f));
    }
  }
}

TEST(SpiralSlotPositions, APositionDependsOnTheSlotAlone) {
  const std::vector<float> all = spiral_slot_positions(0, 5);
  const std::vector<float> later = spiral_slot_positions(3, 2);
  // Slot 3 starts at float 6, since a slot takes two floats.
  EXPECT_EQ(later, std::vector<float>(all.begin() + 6, all.end()));
  const std::vector<float> many = spiral_slot_positions(0, 10'000);
  EXPECT_EQ(spiral_slot_positions(9'990, 10),
            std::vector<float>(many.begin() + 2 * 9'990, many.end()));
}

TEST(SpiralSlotPositions, TheEndSlotSaturatesAtTheLargestU32) {
  struct Case {
    const char* name;
    std::uint32_t first;
    std::uint64_t count;
    std::size_t floats;
  };
  // The end slot is exclusive and capped at 0xFFFFFFFF, so that slot itself gets no position. From
  // 0xFFFFFFFE only one slot remains, giving 2 floats; from 0xFFFFFFF0 there are 15, giving 30.
  const Case cases[] = {
      {"no slots", 7, 0, 0},
      {"two below the largest, five asked", 0xFFFFFFFEu, 5, 2},
      {"the largest itself", 0xFFFFFFFFu, 3, 0},
      {"a count that would wrap", 0xFFFFFFF0u, ~std::uint64_t{0}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> positions = spiral_slot_positions(c.first, c.count);
    EXPECT_EQ(positions.size(), c.floats);
    for (const float v : positions) EXPECT_TRUE(std::isfinite(v));
  }
  // Slot 2^32 - 2 lies on the spiral's outer ring: about 32,768 cells out.
  const std::vector<float> far = spiral_slot_positions(0xFFFFFFFEu, 1);
  ASSERT_EQ(far.size(), 2u);
  // Rings up to radius 32,767 hold 65,535 squared cells, fewer than 2^32 - 2, so this slot falls
  // on ring 32,768. The tolerance of one cell absorbs the jitter and float rounding.
  EXPECT_NEAR(std::max(std::abs(far[0]), std::abs(far[1])) / 140.0f, 32'768.0f, 1.0f);
}

}  // namespace
}  // namespace spiral_positions_tests
}  // namespace tarnel::visual

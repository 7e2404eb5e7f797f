#pragma once
// The first position of a slot: where the renderer draws a point before any layout has moved it.
// Slots walk a square spiral out from the origin on a grid of 140 units, each nudged by a small
// deterministic jitter, so a slot's first position depends on its number alone: a type slot, or a
// node slot allocated long after, lands on the same spot whichever code asks for it.
//
// The spiral: slot 0 sits in cell (0, 0); each later slot steps one cell in the current direction,
// cycling +x, +y, -x, -y, with run lengths 1, 1, 2, 2, 3, 3, ... (slots 1 to 9 sit at (1,0),
// (1,1), (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), (2,-1)). Slot i lies at
// x = 140 * cell_x + jitter(G + 2i), y = 140 * cell_y + jitter(G + 2i + 1) with
// G = 0x9E3779B97F4A7C15 (64-bit wrapping arithmetic), where jitter(s) is the low 13 bits of the
// SplitMix64 finaliser of s, less 4096, times 2^-7: a multiple of 1/128 in [-32, 31.9921875].

#include <cstdint>
#include <vector>

namespace tarnel::visual {

// The first positions of slots `first` .. `first + count - 1`, x then y for each; the end slot
// `first + count` saturates at 2^32 - 1, so the list holds two floats per slot below that.
[[nodiscard]] std::vector<float> spiral_slot_positions(std::uint32_t first, std::uint64_t count);

}  // namespace tarnel::visual

#pragma once
// Fans: on a crowded canvas, the leaves of a hub (nodes whose only link goes to it) that share a
// type are folded into one summary node when there are at least 26 of them, titled like
// "Well × 30 (showing none)". After layout each fan is put just outside its hub's reach, on the
// side away from the hub's centre, and kept inside the canvas below the text band.
//
// Pure functions over the scene and its positions; part of scene drawing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// The fewest leaves of one type that make a fan.
inline constexpr std::size_t kFanMinLeaves = 26;
// Square pixels per node below which a canvas is crowded.
inline constexpr std::uint64_t kFanAreaPerNode = 6000;

struct FanFold {
  std::size_t leaves = 0;
  std::size_t fans = 0;
};

// Whether `nodes` nodes crowd a width x height canvas: nodes x 6000 > width x height.
[[nodiscard]] bool canvas_crowded(std::size_t nodes, std::uint32_t width, std::uint32_t height);

// Folds the fans of `scene` in place: fan nodes appended (hubs emphasised), folded leaves removed,
// links moved to the fans and deduplicated, `pinned` renumbered. Returns how many leaves went
// into how many fans; nothing changes when no fan results. Adds no note.
FanFold fold_fans(Scene& scene);

// Puts every fan node beside its hub (the other end of the first link that touches it) and sets
// its label side to left or right of the hub. Fans or hubs without a position are left alone.
void place_fans(const Scene& scene, LayoutResult& layout, const LayoutFrame& frame);

}  // namespace tarnel::visual

#pragma once
// A static layout computed by the server: its metadata and the coordinates of the whole slot space
// (two 32-bit floats per slot, x then y; a tombstoned slot holds NaN, NaN).

#include <cstdint>
#include <optional>
#include <vector>

#include "visual-core/model/layout_kernel.h"

namespace tarnel::visual {

struct LayoutMeta {
  std::uint32_t protocol_version = 10;
  LayoutKernel kernel_requested = LayoutKernel::Simulation;
  // "simulation" means no static layout: the client's live simulation places the nodes.
  LayoutKernel kernel_chosen = LayoutKernel::Simulation;
  std::optional<std::uint32_t> seed_slot;
  std::uint32_t slot_count = 0;
  std::uint32_t live_count = 0;
  double layout_ms = 0.0;

  friend bool operator==(const LayoutMeta&, const LayoutMeta&) = default;
};

struct ServerLayout {
  LayoutMeta meta;
  std::vector<float> points;

  friend bool operator==(const ServerLayout&, const ServerLayout&) = default;
};

}  // namespace tarnel::visual

/*
 * Computes a static arrangement of a session's view and returns it as points indexed by slot. The
 * scene is first flattened into arrays in scene order, so that one index means the same node in
 * the radii, the slots, the coordinates and the link ends. A kernel runs on those arrays, and its
 * positions are then carried from scene index to slot. The slot count is read before the scene and
 * fixes the size of the result, whatever the scene holds later.
 */
#include "visual-core/view/apply_server_layout.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "visual-core/render/layout/force_layout.h"
#include "visual-core/render/layout/geo_layout.h"
#include "visual-core/render/layout/islands_layout.h"
#include "visual-core/render/layout/radial_layout.h"
#include "visual-core/render/node_coordinate.h"
#include "visual-core/render/scene_from_view.h"
#include "visual-core/render/structure.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

namespace {

// What the kernel run produced.
struct KernelRun {
  LayoutResult result;
  // The kernel that ran, which can differ from the one requested.
  LayoutKernel chosen = LayoutKernel::Force;
  // The scene index of the radial kernel's centre.
  std::optional<std::size_t> seed;
};

// The kernel of `structure` on the scene's radii and links.
std::expected<KernelRun, std::string> run_structure_kernel(const LayoutStructure& structure,
                                                           const Scene& scene,
                                                           std::span<const double> radii,
                                                           std::span<const LayoutLink> links) {
  const std::vector<std::uint32_t> groups = node_type_groups(scene.nodes);
  constexpr std::uint64_t kSeed = 0;
  // The structure found decides the kernel here, not the request: a hub gives radial, groups give
  // islands and anything else gives force. The type groups go to the first two only.
  if (const auto* hub = std::get_if<StructureHub>(&structure)) {
    TARNEL_TRY(LayoutResult result,
               layout_radial(radii, links, hub->seed, groups, kServerLayoutFrame));
    return KernelRun{std::move(result), LayoutKernel::Radial, hub->seed};
  }
  if (const auto* found = std::get_if<StructureGroups>(&structure)) {
    TARNEL_TRY(LayoutResult result, layout_islands(radii, links, found->membership, found->count,
                                                   groups, kServerLayoutFrame, kSeed));
    return KernelRun{std::move(result), LayoutKernel::Islands, std::nullopt};
  }
  TARNEL_TRY(LayoutResult result, layout_force(radii, links, kServerLayoutFrame, kSeed));
  return KernelRun{std::move(result), LayoutKernel::Force, std::nullopt};
}

}  // namespace

SlotPoints server_layout_points(std::span<const LayoutPoint> positions,
                                std::span<const std::uint32_t> slots, std::uint32_t slot_count) {
  const double cx = kServerLayoutFrame.width / 2;
  const double cy = kServerLayoutFrame.height / 2;
  SlotPoints out;
  // The slot count is widened before it is doubled, so a large count cannot wrap in 32 bits.
  // Starting from NaN marks each slot that gets no position below.
  out.points.assign(2 * static_cast<std::size_t>(slot_count),
                    std::numeric_limits<float>::quiet_NaN());
  // With a slot count of 3, slots {2, 0} and positions (1100, 600) and (1000, 625), the points
  // become 0, 0, NaN, NaN, 100, -25 and the live count is 2.
  const std::size_t n = std::min(positions.size(), slots.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t slot = slots[i];
    if (slot >= slot_count) continue;
    out.points[2 * static_cast<std::size_t>(slot)] = static_cast<float>(positions[i].first - cx);
    out.points[2 * static_cast<std::size_t>(slot) + 1] =
        static_cast<float>(positions[i].second - cy);
    // Counts writes, so it equals the number of placed slots as long as `slots` names no slot
    // twice.
    ++out.live_count;
  }
  return out;
}

std::expected<ServerLayout, CoreError> apply_server_layout(const Session& session,
                                                           const LayoutRequest& request) {
  // The inner block releases the guard before the scene builder takes its own read lock. A scene
  // node whose slot is at or above this count gets no point.
  std::uint32_t slot_count = 0;
  {
    TARNEL_TRY(auto guard, session_read_lock(session));
    slot_count = guard.view().slots.next_slot;
  }
  ServerLayout layout;
  layout.meta.kernel_requested = request.kernel;
  layout.meta.slot_count = slot_count;
  if (request.kernel == LayoutKernel::Simulation) {
    layout.meta.kernel_chosen = LayoutKernel::Simulation;
    return layout;
  }

  // The scene builder takes the view's read lock itself; nothing is held past it.
  TARNEL_TRY(const Scene scene, scene_from_view(session));
  const std::size_t n = scene.nodes.size();
  std::vector<double> radii;
  std::vector<std::uint32_t> slots;
  radii.reserve(n);
  slots.reserve(n);
  for (const SceneNode& node : scene.nodes) {
    radii.push_back(node.radius);
    slots.push_back(node.slot);
  }
  // The request names a slot while the kernels work with scene indexes: with slots {4, 7, 9}, seed
  // slot 7 becomes index 1. A slot that is not in the scene leaves the index empty and is no
  // error.
  std::optional<std::size_t> seed_index;
  if (request.seed_slot) {
    const auto it = std::ranges::find(slots, *request.seed_slot);
    if (it != slots.end()) seed_index = static_cast<std::size_t>(it - slots.begin());
  }
  const bool geographic = request.kernel == LayoutKernel::Geo ||
                          (request.kernel == LayoutKernel::Auto && auto_picks_geo(scene.nodes));

  std::vector<std::optional<GeoCoordinate>> coordinates;
  std::vector<LayoutLink> links;
  std::optional<LayoutStructure> structure;
  if (geographic) {
    coordinates.reserve(n);
    // Each node adds an entry, with or without a coordinate, to keep the indexes in step with
    // `radii`.
    for (const SceneNode& node : scene.nodes) coordinates.push_back(node.coordinate);
  } else {
    links.reserve(scene.links.size());
    for (const SceneLink& link : scene.links) {
      links.emplace_back(static_cast<std::size_t>(link.source),
                         static_cast<std::size_t>(link.target));
    }
    // The seed slot centres the radial kernel only; every other kernel ignores it.
    std::vector<std::size_t> pinned;
    // A seed that was found replaces the scene's pinned nodes; without one, a radial request falls
    // back on them like the other kernels.
    if (request.kernel == LayoutKernel::Radial && seed_index) {
      pinned.push_back(*seed_index);
    } else {
      pinned.assign(scene.pinned.begin(), scene.pinned.end());
    }
    structure = structure_for_kernel(request.kernel, n, links, pinned);
  }

  // The clock covers the kernel alone; building the scene and finding the structure are left out
  // of `layout_ms`.
  const auto started = std::chrono::steady_clock::now();
  std::expected<KernelRun, std::string> run;
  if (geographic) {
    auto geo = layout_geo(coordinates, radii, kServerLayoutFrame);
    if (geo) {
      run = KernelRun{std::move(geo->layout), LayoutKernel::Geo, std::nullopt};
    } else {
      run = std::unexpected(std::move(geo.error()));
    }
  } else {
    // `structure` is set in exactly the non-geographic case, which is what makes this dereference
    // valid.
    run = run_structure_kernel(*structure, scene, radii, links);
  }
  const auto finished = std::chrono::steady_clock::now();
  if (!run) return std::unexpected(CoreError::request(std::move(run.error())));

  SlotPoints placed = server_layout_points(run->result.positions, slots, slot_count);
  layout.points = std::move(placed.points);
  layout.meta.live_count = placed.live_count;
  layout.meta.kernel_chosen = run->chosen;
  // Turns the centre's scene index back into a slot. Only a radial run carries a seed, so the
  // field stays unset for the other kernels.
  if (run->seed && *run->seed < n) layout.meta.seed_slot = slots[*run->seed];
  layout.meta.layout_ms =
      std::max(std::chrono::duration<double, std::milli>(finished - started).count(), 0.0);
  return layout;
}

}  // namespace tarnel::visual

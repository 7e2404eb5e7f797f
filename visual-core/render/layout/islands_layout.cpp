/*
 * Lays out each island separately, packs the resulting boxes into rows and fits the whole into the
 * frame. layout_islands turns the membership into entries with local indexes, orders them by their
 * links and chooses a kernel for each island once. islands_attempts then drives up to three full
 * layouts with a shrinking unit, and the last one that improved the final scale is kept. An
 * attempt runs place_entry for the entries, then pack_island_boxes, then fit_to_frame. Entries,
 * local radii, local groups and boxes are matched by position, with the tray of single nodes last.
 */
#include "visual-core/render/layout/islands_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "visual-core/render/layout/force_layout.h"
#include "visual-core/render/layout/radial_layout.h"
#include "visual-core/render/structure.h"

namespace tarnel::visual {
namespace islands_layout_impl {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Marks "no entry" and "no anchor"; it must be tested before being used as an index.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// One entry to place: an island or the tray, with its local links and chosen kernel.
struct Entry {
  // Global node indexes. A node's place in this list is its local index, which the links, the
  // sides, the hub and the kernels' results all use.
  std::vector<std::size_t> members;
  std::vector<LayoutLink> local_links;
  bool is_tray = false;
  IslandKernel kernel = IslandKernel::Force;
  // The two sides (local indexes) of a two-ring island.
  std::vector<std::size_t> inner;
  std::vector<std::size_t> outer;
  std::size_t hub = 0;
};

// An entry laid out at one unit: its box and local positions and label sides.
struct Placed {
  // Width and height, not a position; the offset comes later from pack_island_boxes.
  LayoutPoint box{0, 0};
  std::vector<LayoutPoint> positions;
  std::vector<LabelSide> sides;
};

double largest_of(std::span<const double> values) {
  double largest = 0;
  for (double v : values) largest = std::max(largest, v);
  return largest;
}

// The arc length a ring needs: a diameter plus a gap of 14 per node. place_two_ring gives its ring
// members the same 2r + 14, so the ring sizes and the placement must change together.
double demand_sum(std::span<const double> radii) {
  double sum = 0;
  for (double r : radii) sum += 2 * r + 14;
  return sum;
}

Placed place_tray(std::span<const double> radii, double unit) {
  const std::size_t c = radii.size();
  // The factor 1.4 makes the tray wider than tall: 10 nodes give ceil(4.43) = 5 columns and 2
  // rows.
  const auto columns = std::max<std::size_t>(
      static_cast<std::size_t>(std::ceil(1.4 * std::sqrt(static_cast<double>(c)))), 1);
  const std::size_t rows = std::max<std::size_t>((c + columns - 1) / columns, 1);
  const double cell = std::max(unit, 2 * largest_of(radii) + 14);
  Placed placed;
  for (std::size_t i = 0; i < c; ++i) {
    placed.positions.emplace_back(static_cast<double>(i % columns) * cell,
                                  static_cast<double>(i / columns) * cell);
  }
  placed.sides.assign(c, LabelSide::Below);
  // Spans the node centres plus 1, so a tray with a single row or column still has a box with some
  // size. Radii are not included.
  placed.box = {cell * static_cast<double>(columns - 1) + 1,
                cell * static_cast<double>(rows - 1) + 1};
  return placed;
}

// Works around the origin first and moves into the box at the end. Inner nodes are spaced evenly;
// outer nodes are ordered by the angle of the inner neighbour they hang on, which keeps their
// links short.
Placed place_two_ring(const Entry& entry, std::span<const double> radii, double unit) {
  const std::size_t c = radii.size();
  std::vector<double> inner_radii, outer_radii;
  for (std::size_t v : entry.inner) inner_radii.push_back(radii[v]);
  for (std::size_t v : entry.outer) outer_radii.push_back(radii[v]);
  const TwoRingSizes sizes = two_ring_sizes(inner_radii, outer_radii);
  // The rings set the smallest side; a larger unit can make the box roomier, in step with the
  // square root of the node count.
  const double side = std::max(2 * sizes.extent, unit * std::sqrt(static_cast<double>(c)));
  std::vector<LayoutPoint> positions(c, LayoutPoint{0, 0});
  std::vector<double> angles(c, 0);
  std::vector<std::optional<double>> anchor_angle(c);
  for (std::size_t i = 0; i < entry.inner.size(); ++i) {
    // Subtracting a quarter turn puts the first inner node at the top, as y grows downward.
    const double theta = static_cast<double>(i) * kTwoPi / static_cast<double>(entry.inner.size()) -
                         std::numbers::pi / 2;
    positions[entry.inner[i]] = {sizes.inner_radius * round_4096(std::cos(theta)),
                                 sizes.inner_radius * round_4096(std::sin(theta))};
    angles[entry.inner[i]] = theta;
  }
  std::vector<std::size_t> degree(c, 0);
  for (const auto& [u, v] : entry.local_links) {
    if (u >= c || v >= c || u == v) continue;
    ++degree[u];
    ++degree[v];
  }
  std::vector<bool> inside(c, false);
  for (std::size_t v : entry.inner) inside[v] = true;
  const auto adjacency = adjacency_lists(c, entry.local_links);
  for (std::size_t v : entry.outer) {
    std::size_t anchor = kNone;
    for (std::size_t w : adjacency[v]) {
      // The anchor is the inner neighbour with the highest degree. The strict comparison leaves a
      // tie with the one met first.
      if (inside[w] && (anchor == kNone || degree[w] > degree[anchor])) anchor = w;
    }
    if (anchor != kNone) anchor_angle[v] = angles[anchor];
  }
  std::vector<std::size_t> order = entry.outer;
  std::ranges::sort(
      order, [&](std::size_t a, std::size_t b) { return anchor_angle_order(a, b, anchor_angle); });
  std::vector<RingMember> ring;
  // The ring is filled in sorted order, so this has to follow the sort.
  for (std::size_t v : order) ring.push_back(RingMember{v, 2 * radii[v] + 14, 0});
  place_sub_rings(ring, sizes.base, sizes.spacing, sizes.sub_rings, 1, positions, angles);
  Placed placed;
  // Sides must be read before the fit: here the coordinates are still relative to the rings'
  // centre, while afterwards they are relative to the box.
  for (const auto& [x, y] : positions) placed.sides.push_back(label_side_of(x, y));
  placed.positions = fit_to_frame(positions, radii, LayoutFrame{side, side, 0}, 0).positions;
  placed.box = {side, side};
  return placed;
}

// Radii and groups are the entry's own, in local order. The number k feeds just the force seed; a
// failure of the radial or force kernel is passed up unchanged.
std::expected<Placed, std::string> place_entry(const Entry& entry, std::size_t k,
                                               std::span<const double> radii,
                                               std::span<const std::uint32_t> groups, double unit,
                                               std::uint64_t seed, const DrawStop& stop) {
  // Must be tested before the kernel, since a tray keeps the default Force without one having been
  // chosen for it.
  if (entry.is_tray) return place_tray(radii, unit);
  const auto c = static_cast<double>(radii.size());
  if (entry.kernel == IslandKernel::TwoRing) return place_two_ring(entry, radii, unit);
  std::expected<LayoutResult, std::string> laid;
  LayoutPoint box{0, 0};
  if (entry.kernel == IslandKernel::Radial) {
    const double rmax = largest_of(radii);
    // The first term is the diameter of a circle whose circumference holds c of the largest nodes
    // with their gaps, plus two such diameters. For 20 nodes of radius 10 that is 40 + 34 x 20 /
    // pi, about 256; at unit 60 the second term, 268, wins.
    const double side =
        std::max(4 * rmax + (2 * rmax + 14) * c / std::numbers::pi, unit * std::sqrt(c));
    box = {side, side};
    laid = layout_radial(radii, entry.local_links, entry.hub, groups, LayoutFrame{side, side, 0});
  } else {
    const double s = unit * std::sqrt(c);
    // The box area is 1.25 x 0.85 = 1.0625 times unit^2 x c. layout_islands divides by the same
    // 1.0625 to find its first unit, so the two belong together.
    box = {1.25 * s, 0.85 * s};
    laid = layout_force(radii, entry.local_links, LayoutFrame{box.first, box.second, 0},
                        island_force_seed(seed, k), stop);
  }
  if (!laid) return std::unexpected(std::move(laid.error()));
  return Placed{box, std::move(laid->positions), std::move(laid->label_sides)};
}

// Radial around the hub the structure detection names, else two rings on the two sides, else
// force.
void choose_kernel(Entry& entry, std::size_t c) {
  // A hub takes precedence; the two-sided test runs when none is found. The hub and both sides
  // come back as local indexes, because the links given in are local.
  const LayoutStructure found = auto_structure(c, entry.local_links, {});
  if (const auto* hub = std::get_if<StructureHub>(&found)) {
    entry.kernel = IslandKernel::Radial;
    entry.hub = hub->seed;
  } else if (auto sides = bipartite_sides(c, entry.local_links)) {
    entry.kernel = IslandKernel::TwoRing;
    entry.inner = std::move(sides->first);
    entry.outer = std::move(sides->second);
  } else {
    entry.kernel = IslandKernel::Force;
  }
}

// The islands in placing order: by size and first member, then (with more than two) each next
// one the island with the most links to the one placed last.
void order_by_affinity(std::vector<Entry>& islands, std::span<const LayoutLink> links,
                       std::span<const std::size_t> entry_of) {
  const std::size_t k = islands.size();
  // With two islands or fewer, starting from the first leaves the order as it is.
  if (k <= 2) return;
  // A symmetric k x k table: cell a x k + b holds the links between islands a and b, and both
  // halves are filled so that one row is enough to read.
  std::vector<std::uint32_t> count(k * k, 0);
  for (const auto& [u, v] : links) {
    if (u >= entry_of.size() || v >= entry_of.size()) continue;
    const std::size_t a = entry_of[u], b = entry_of[v];
    if (a == kNone || b == kNone || a == b) continue;
    ++count[a * k + b];
    ++count[b * k + a];
  }
  std::vector<std::size_t> order = {0};
  std::vector<bool> placed(k, false);
  placed[0] = true;
  std::vector<std::uint64_t> score(k, 0);
  // score[j] is the number of links from island j to all islands placed so far, starting with
  // island 0, the largest.
  for (std::size_t j = 0; j < k; ++j) score[j] = count[j];
  while (order.size() < k) {
    const std::size_t last = order.back();
    std::size_t best = kNone;
    for (std::size_t j = 0; j < k; ++j) {
      if (placed[j]) continue;
      if (best == kNone) {
        best = j;
        continue;
      }
      const auto key = [&](std::size_t x) {
        // Compared from left to right: links to the island placed last, then links to all placed
        // ones, then size. On a full tie the strict comparison below keeps the lower index, so the
        // order is repeatable.
        return std::tuple(count[last * k + x], score[x], islands[x].members.size());
      };
      if (key(j) > key(best)) best = j;
    }
    placed[best] = true;
    order.push_back(best);
    for (std::size_t j = 0; j < k; ++j) score[j] += count[best * k + j];
  }
  std::vector<Entry> reordered;
  for (std::size_t i : order) reordered.push_back(std::move(islands[i]));
  islands = std::move(reordered);
}

}  // namespace islands_layout_impl

// Multiplying by an odd constant keeps different k apart, so each island gets its own seed.
// layout_islands counts k from 1, because 0 would return the seed unchanged.
std::uint64_t island_force_seed(std::uint64_t seed, std::size_t k) {
  return seed ^ (static_cast<std::uint64_t>(k) * 2654435769ULL);
}

// Two-colours the graph level by level and returns the node lists of both colours, or nothing when
// the graph does not suit two rings. The lists come out in ascending order.
std::optional<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> bipartite_sides(
    std::size_t n, std::span<const LayoutLink> links) {
  if (n <= 9) return std::nullopt;
  const auto adjacency = adjacency_lists(n, links);
  std::size_t ends = 0;
  for (const auto& list : adjacency) {
    if (list.empty()) return std::nullopt;
    ends += list.size();
  }
  // Every link is counted at both ends, so this demands at least as many links as nodes. A tree of
  // 12 nodes has 11 links and is turned down.
  if (ends / 2 < n) return std::nullopt;
  constexpr std::uint8_t kUncoloured = 2;
  std::vector<std::uint8_t> colour(n, kUncoloured);
  // The outer loop restarts in each connected part; the start of a part gets colour 0.
  for (std::size_t start = 0; start < n; ++start) {
    if (colour[start] != kUncoloured) continue;
    colour[start] = 0;
    std::vector<std::size_t> level = {start};
    while (!level.empty()) {
      std::vector<std::size_t> next;
      for (std::size_t v : level) {
        for (std::size_t w : adjacency[v]) {
          // Two linked nodes of one colour mean a cycle of odd length, such as a triangle, and
          // then no split into two sides exists.
          if (colour[w] == colour[v]) return std::nullopt;
          if (colour[w] != kUncoloured) continue;
          colour[w] = static_cast<std::uint8_t>(1 - colour[v]);
          next.push_back(w);
        }
      }
      std::ranges::sort(next);
      level = std::move(next);
    }
  }
  std::vector<std::size_t> side0, side1;
  for (std::size_t v = 0; v < n; ++v) (colour[v] == 0 ? side0 : side1).push_back(v);
  if (side0.size() < 3 || side1.size() < 3) return std::nullopt;
  // The smaller side goes first and becomes the inner ring; at equal sizes the side holding node 0
  // does.
  if (side1.size() < side0.size()) return std::pair(std::move(side1), std::move(side0));
  return std::pair(std::move(side0), std::move(side1));
}

TwoRingSizes two_ring_sizes(std::span<const double> inner, std::span<const double> outer) {
  using namespace islands_layout_impl;
  const double a = largest_of(inner);
  const double b = largest_of(outer);
  TwoRingSizes sizes;
  // Turns the needed circumference into a radius. Ten nodes of radius 10 need 340 / 2 pi, about
  // 54, so the minimum of 96 applies.
  sizes.inner_radius = std::max(demand_sum(inner) / kTwoPi, 96.0);
  sizes.spacing = 2 * b + 22;
  // Adds the largest radius of each side, leaving 66 units between the edges of inner nodes and
  // those of the first outer ring.
  sizes.base = a + sizes.inner_radius + 66 + b;
  const double demand = demand_sum(outer);
  sizes.sub_rings = sub_ring_count(sizes.base, sizes.spacing, demand);
  // Six rings at base, base + spacing and so on have radii summing to 6 x base + 15 x spacing. If
  // their circumferences still fall short, base is solved from that sum. With base 182, spacing 42
  // and a demand of 12000 they hold about 10820, so base grows to (1909.9 - 630) / 6, about 213.
  if (sizes.sub_rings == 6 && kTwoPi * (6 * sizes.base + 15 * sizes.spacing) < demand) {
    sizes.base = (demand / kTwoPi - sizes.spacing * 15) / 6;
  }
  // The radius of the outermost ring plus the largest outer node, so twice this covers the
  // drawing.
  sizes.extent = b + static_cast<double>(sizes.sub_rings - 1) * sizes.spacing + sizes.base;
  return sizes;
}

// Uses the same choose_kernel as layout_islands, so the answer matches the real layout. The links
// must use local indexes below n.
IslandKernel island_kernel_for(std::size_t n, std::span<const LayoutLink> links) {
  islands_layout_impl::Entry entry;
  entry.local_links.assign(links.begin(), links.end());
  islands_layout_impl::choose_kernel(entry, n);
  return entry.kernel;
}

// Fills rows greedily in the given order for every row count from 1 to k and keeps the best score.
// Boxes keep their order, so neighbours from order_by_affinity tend to stay close. No boxes give
// an empty result.
std::vector<LayoutPoint> pack_island_boxes(std::span<const LayoutPoint> boxes, double gap,
                                           double target_aspect) {
  const std::size_t k = boxes.size();
  double total = 0;
  double widest = 1;
  double area = 0;
  for (const auto& [w, h] : boxes) {
    total += w + gap;
    widest = std::max(widest, w);
    area += w * h;
  }
  std::vector<LayoutPoint> best;
  double best_score = 0;
  std::vector<std::size_t> row_of(k);
  std::vector<double> x_of(k);
  for (std::size_t rows = 1; rows <= k; ++rows) {
    // An even share of the total width, but at least the widest box, so that every box fits in a
    // row of its own. The rows actually formed can differ in number from the count being tried.
    const double target = std::max(total / static_cast<double>(rows), widest);
    std::vector<double> row_height = {0};
    double x = 0;
    double width = 1;
    for (std::size_t i = 0; i < k; ++i) {
      const auto [w, h] = boxes[i];
      // The test for x > 0 keeps a row from being closed while it is still empty.
      if (x > 0 && x + w > target) {
        row_height.push_back(0);
        x = 0;
      }
      x_of[i] = x;
      row_of[i] = row_height.size() - 1;
      row_height.back() = std::max(row_height.back(), h);
      x += w + gap;
      width = std::max(width, x);
    }
    std::vector<double> top(row_height.size(), 0);
    double height = 0;
    for (std::size_t r = 0; r < row_height.size(); ++r) {
      top[r] = height;
      height += row_height[r] + gap;
    }
    // The loop adds a gap below every row; the one below the last is taken off again.
    height -= gap;
    std::vector<LayoutPoint> offsets(k);
    double framed = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const double rh = row_height[row_of[i]];
      // Centres a box vertically within its row.
      offsets[i] = {x_of[i], top[row_of[i]] + (rh - boxes[i].second) / 2};
      // Sums the box widths times the height of their row, so the area left over is the empty
      // space above and below lower boxes.
      framed += boxes[i].first * rh;
    }
    const double aspect = width / std::max(height, 1.0);
    // Boxes of 100 x 100 and 100 x 50 in one row fill 15000 of 20000, giving 1 + 1.5 x 0.25 =
    // 1.375.
    const double waste = framed > 0 ? 1 + 1.5 * (1 - area / framed) : 1;
    // Taking the larger of the two ratios treats both directions alike: twice too wide and twice
    // too tall both give 2. Lower is better, and 1 is a perfect match.
    const double score = std::max(aspect / target_aspect, target_aspect / aspect) * waste;
    if (best.empty() || score < best_score) {
      best = std::move(offsets);
      best_score = score;
    }
  }
  return best;
}

// Returns the number, counted from 1, of the attempt to keep. From unit 100, a scale of 0.6 leads
// to a try at 60; if that gives 0.8 it stands and the next try is at 48, but if it gives 0.5 the
// first attempt stays.
std::size_t islands_attempts(double unit, const std::function<double(double unit)>& attempt) {
  double previous = 0;
  std::size_t standing = 1;
  for (std::size_t number = 1; number <= 3; ++number) {
    const double scale = attempt(unit);
    // Stops at the first attempt that is no better. Zero and NaN fail this too, which lets the
    // callback end the loop by returning 0.
    if (!(scale > previous)) break;
    standing = number;
    previous = scale;
    if (number == 3 || scale >= 1) break;
    const double next = std::max(unit * scale, 30.0);
    // The unit has a floor of 30, so without this check a layout already there would be repeated
    // unchanged.
    if (next >= unit - 0.5) break;
    unit = next;
  }
  return standing;
}

std::expected<LayoutResult, std::string> layout_islands(std::span<const double> radii,
                                                        std::span<const LayoutLink> links,
                                                        std::span<const std::uint32_t> membership,
                                                        std::size_t island_count,
                                                        std::span<const std::uint32_t> groups,
                                                        const LayoutFrame& frame,
                                                        std::uint64_t seed, const DrawStop& stop) {
  using namespace islands_layout_impl;
  const std::size_t n = radii.size();
  if (n > kMaxLayoutNodes) return std::unexpected(layout_node_limit_text(n));
  if (n == 0) return LayoutResult{};
  std::vector<std::vector<std::size_t>> buckets(island_count);
  // Nodes are taken in ascending order, so a bucket's first member is also its smallest. A node
  // without a valid island number joins no bucket.
  for (std::size_t v = 0; v < n && v < membership.size(); ++v) {
    if (membership[v] < island_count) buckets[membership[v]].push_back(v);
  }
  std::vector<Entry> entries;
  std::vector<std::size_t> singles;
  for (auto& bucket : buckets) {
    if (bucket.size() == 1) {
      singles.push_back(bucket[0]);
    } else if (bucket.size() >= 2) {
      entries.emplace_back().members = std::move(bucket);
    }
  }
  std::ranges::sort(singles);
  // The smallest member settles equal sizes. Islands share no nodes, so this is a complete order
  // and the result does not depend on how std::ranges::sort treats ties.
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
    return a.members[0] < b.members[0];
  });
  std::vector<std::size_t> entry_of(n, kNone);
  std::vector<std::size_t> local_of(n, 0);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    for (std::size_t i = 0; i < entries[e].members.size(); ++i) {
      entry_of[entries[e].members[i]] = e;
      local_of[entries[e].members[i]] = i;
    }
  }
  order_by_affinity(entries, links, entry_of);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    // Needed because the entries have just moved. local_of stays valid, as the members within an
    // entry kept their order.
    for (std::size_t v : entries[e].members) entry_of[v] = e;
  }
  for (const auto& [u, v] : links) {
    // The test for kNone has to precede the comparison: two nodes without an entry would compare
    // equal and then index far out of range. Links between islands are dropped here, having
    // already steered the order.
    if (u >= n || v >= n || u == v || entry_of[u] == kNone || entry_of[u] != entry_of[v]) continue;
    entries[entry_of[u]].local_links.emplace_back(local_of[u], local_of[v]);
  }
  // Per entry: local radii and groups, and the kernel (which no unit changes).
  std::vector<std::vector<double>> local_radii;
  std::vector<std::vector<std::uint32_t>> local_groups;
  for (Entry& entry : entries) {
    const std::size_t c = entry.members.size();
    auto& r = local_radii.emplace_back();
    auto& g = local_groups.emplace_back();
    for (std::size_t v : entry.members) {
      r.push_back(radii[v]);
      // A node past the end of groups counts as group 0.
      g.push_back(v < groups.size() ? groups[v] : 0);
    }
    choose_kernel(entry, c);
  }
  // Added after the ordering and the choice of kernels, so the tray takes part in neither. Radii
  // and groups are pushed alongside to keep the three lists in step.
  if (!singles.empty()) {
    Entry tray;
    tray.members = singles;
    tray.is_tray = true;
    local_radii.emplace_back();
    for (std::size_t v : singles) local_radii.back().push_back(radii[v]);
    local_groups.emplace_back();
    entries.push_back(std::move(tray));
  }

  const double usable = std::max(frame.width * (frame.height - frame.header), 0.0);
  // Picks the unit at which n nodes in force-shaped boxes fill 90 percent of the area below the
  // header. For 50 nodes in 1000 x 700 with a header of 40 that is sqrt(594000 / 53.125), about
  // 106. The limits are 30 and 120.
  const double first_unit =
      std::clamp(std::sqrt(0.9 * usable / (1.0625 * static_cast<double>(n))), 30.0, 120.0);
  const double target_aspect = std::max(frame.width / frame.height, 0.2);
  std::vector<LayoutResult> results;
  std::optional<std::string> failure;
  // The callback keeps every completed layout in results and returns its fit scale, so the attempt
  // number leads straight to its layout. An error is carried out through failure.
  const std::size_t standing = islands_attempts(first_unit, [&](double unit) -> double {
    const double gap = std::max(1.5 * unit, 80.0);
    std::vector<Placed> placed;
    std::vector<LayoutPoint> boxes;
    for (std::size_t e = 0; e < entries.size() && !failure; ++e) {
      // Passes e + 1, the number from which the island's seed is made; it stays the same between
      // attempts, so just the unit changes.
      auto one = place_entry(entries[e], e + 1, local_radii[e], local_groups[e], unit, seed, stop);
      if (!one) {
        failure = std::move(one.error());
        break;
      }
      boxes.push_back(one->box);
      placed.push_back(std::move(*one));
    }
    // A scale of 0 ends the attempts. The whole layout then fails, even if an earlier attempt had
    // succeeded.
    if (failure) return 0;
    const std::vector<LayoutPoint> offsets = pack_island_boxes(boxes, gap, target_aspect);
    LayoutResult result;
    result.positions.assign(n, LayoutPoint{0, 0});
    result.label_sides.assign(n, LabelSide::Below);
    for (std::size_t e = 0; e < entries.size(); ++e) {
      for (std::size_t i = 0; i < entries[e].members.size(); ++i) {
        const std::size_t v = entries[e].members[i];
        result.positions[v] = {placed[e].positions[i].first + offsets[e].first,
                               placed[e].positions[i].second + offsets[e].second};
        result.label_sides[v] = placed[e].sides[i];
      }
    }
    // Fits all islands together with the global radii. The scale shows how far the drawing had to
    // shrink, and a higher one means larger spacing on the canvas.
    FrameFit fit = fit_to_frame(result.positions, radii, frame, 0);
    result.positions = std::move(fit.positions);
    results.push_back(std::move(result));
    return fit.scale;
  });
  if (failure) return std::unexpected(std::move(*failure));
  // Attempts count from 1 and results from 0. Without a failure at least the first attempt has
  // been stored, so the index is valid.
  LayoutResult result = std::move(results[standing - 1]);
  for (const Entry& entry : entries) {
    result.islands.push_back(Island{entry.members, std::nullopt, entry.is_tray});
  }
  return result;
}

}  // namespace tarnel::visual

/*
 * Grows and repairs a layered neighbour graph one slot at a time. An insert draws a level, gives
 * the slot a row on each layer up to it and links it; a relink keeps the level and links the slot
 * again from its changed vector. Both check the topology first, then descend from the entry point
 * and add links in both directions. Checks that fail up front leave the index untouched, whereas a
 * failure while linking leaves it partly changed, so the store's sync drops the index on any
 * failure.
 */
#include "engine/graph/indexes/hnsw_build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/graph/indexes/hnsw_distance.h"
#include "engine/graph/indexes/hnsw_search.h"
#include "engine/graph/indexes/hnsw_select_neighbors.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kMaxStoredLevel = std::numeric_limits<std::uint8_t>::max();
constexpr const char* kOutside = "internal error: an HNSW neighbour lies outside the topology";

std::unexpected<std::string> fail(const char* text) { return std::unexpected(std::string(text)); }

Status<std::string> validate_topology(const HnswIndex& index) {
  if (index.m <= 1 || index.ef_construction == 0 || index.ef_search == 0) {
    return fail("HNSW tuning parameters are outside their valid range");
  }
  // Layer 0 allows 2 × m links, and from m = 2^63 that product would wrap to a small number.
  if (index.m >= (std::uint64_t{1} << 63)) {
    return fail("HNSW layer-zero degree bound overflows usize");
  }
  const std::uint64_t n = index.node_count;
  // Slots are stored as 32-bit numbers, which caps n. Each insert draws one level, so the draw
  // counter must equal the node count.
  if (n >= (std::uint64_t{1} << 32) || n != index.levels.size() || n != index.insertion_count) {
    return fail("HNSW incremental topology cardinalities are inconsistent");
  }
  // An entry point exists exactly when there are nodes; an empty topology must also have top level
  // 0.
  if (index.entry_point ? (n == 0 || *index.entry_point >= n) : (n != 0 || index.max_level != 0)) {
    return fail("HNSW incremental entry-point state is inconsistent");
  }
  // The descent starts at the entry point on the top layer, so that slot must reach it.
  if (index.entry_point && index.levels[*index.entry_point] != index.max_level) {
    return fail("HNSW entry point does not participate in the maximum layer");
  }
  // One layer a level up to the top, and a layer-0 row a slot.
  const bool layers_fit = n == 0 ? index.layers.empty()
                                 : index.layers.size() == index.max_level + 1 &&
                                       index.layers[0].every_slot() &&
                                       index.layers[0].row_count() == n;
  if (!layers_fit) return fail("HNSW incremental topology cardinalities are inconsistent");
  return {};
}

// Adds `slot` to the list of `n` on `layer`, pruning the list back to `bound`. `rows`: where the
// vectors are read (hnsw_rows of layer 0), holding every slot of the topology.
Status<std::string> add_back_link(HnswIndex& index, const HnswVectorView& view,
                                  const HnswRows& rows, std::uint32_t n, std::uint32_t slot,
                                  std::uint64_t layer, std::uint64_t bound) {
  if (n >= index.node_count || n >= view.slot_count() || layer >= index.layers.size()) {
    return std::unexpected(std::string(kOutside));
  }
  HnswLayerLinks& links = index.layers[layer];
  const std::uint32_t row = links.row(n);
  if (row == HnswLayerLinks::kNoRow) return std::unexpected(std::string(kOutside));
  const std::span<const std::uint32_t> list = links.list(row);
  // A relink can meet neighbours that still list the slot from before; returning here keeps lists
  // free of duplicates.
  if (std::find(list.begin(), list.end(), slot) != list.end()) return {};
  if (list.size() < bound) {
    links.push(row, slot);
    return {};
  }
  // The list with the new slot outgrows its bound: choose again among all of them.
  std::vector<std::uint32_t> slots(list.begin(), list.end());
  // With m = 16, layer 0 holds up to 32 links, so a 33rd brings the list here. The new slot
  // competes like the others and may lose, so links need not be mutual.
  slots.push_back(slot);
  // Each slot is checked before the distance call uses it to find a row.
  for (const std::uint32_t x : slots) {
    if (x >= index.node_count || x >= view.slot_count()) {
      return std::unexpected(std::string(kOutside));
    }
  }
  std::vector<float> distances(slots.size());
  hnsw_slot_distances(rows, index.metric, n, slots, distances.data());
  std::vector<HnswCandidate> pairs(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) pairs[i] = {slots[i], distances[i]};
  links.set_list(row, hnsw_select_neighbors(rows, index.metric, n, pairs, bound));
  return {};
}

// Links `slot` at `level` into the layers, entering at `entry`.
Status<std::string> link(HnswIndex& index, const HnswVectorView& view, std::uint32_t slot,
                         std::uint64_t level, std::uint32_t entry) {
  // Rows are required on each layer from 0 to `level` before any list is written, so this failure
  // leaves the links as they were.
  const bool has_lists =
      slot < view.slot_count() && level < index.layers.size() &&
      std::all_of(index.layers.begin(), index.layers.begin() + level + 1,
                  [&](const HnswLayerLinks& l) { return l.row(slot) != HnswLayerLinks::kNoRow; });
  if (!has_lists) {
    return std::unexpected(std::string("internal error: the HNSW slot to link has no lists"));
  }
  const std::uint64_t top = index.max_level;
  std::uint32_t nearest = entry;
  // Above the slot's own level no links are made; each layer just moves the start closer. With top
  // 3 and level 1, layers 3 and 2 are walked this way and linking starts at 1.
  for (std::uint64_t layer = top; layer > level; --layer) {
    nearest = hnsw_nearest_on_layer_to_slot(hnsw_layer_links(index, layer), index.node_count,
                                            nearest, view, slot);
  }
  std::vector<std::uint32_t> entries{nearest};
  // Every slot met below lies under the node count and the view's end.
  const HnswRows rows =
      hnsw_rows(index.layers[0], std::min(index.node_count, view.slot_count()), view);
  // Runs from min(level, top) down to 0, the decrement in the test keeping the unsigned counter
  // from wrapping. With level 4 and top 2 it starts at 2, as the layers above hold no other slot
  // to link to.
  for (std::uint64_t layer = std::min(level, top) + 1; layer-- > 0;) {
    const auto found = hnsw_search_layer_multi(index.layers[layer], index.node_count, entries,
                                               index.ef_construction, view, slot);
    // The slot picks with bound m even on layer 0, where its list may later grow to 2 × m through
    // back links.
    const std::vector<std::uint32_t> selected =
        hnsw_select_neighbors(rows, index.metric, slot, found, index.m);
    HnswLayerLinks& own = index.layers[layer];
    // The slot's old list is replaced, but on a relink other slots' links to it are not removed.
    own.set_list(own.row(slot), selected);
    const std::uint64_t bound = layer == 0 ? 2 * index.m : index.m;
    for (const std::uint32_t n : selected) {
      if (auto linked = add_back_link(index, view, rows, n, slot, layer, bound); !linked) {
        return linked;
      }
    }
    // What this layer found, not just the chosen neighbours, seeds the search one layer down; if
    // nothing was found, the search restarts from the entry point.
    entries.clear();
    for (const HnswCandidate& c : found) entries.push_back(c.slot);
    if (entries.empty()) entries.push_back(entry);
  }
  return {};
}

}  // namespace

// The level depends only on the seed, the draw counter and m, so the same insert order gives the
// same levels. About one slot in m reaches level 1 or higher: with m = 16, u = 0.5 gives
// floor(0.69 / 2.77) = 0 and u = 0.05 gives floor(3.00 / 2.77) = 1.
std::uint8_t hnsw_draw_level(HnswIndex& index) {
  std::uint64_t z = (index.insertion_count * 0x2545f4914f6cdd1dULL) ^ index.level_seed;
  index.insertion_count += 1;
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  // The top 53 bits fill a double's precision exactly, giving u in [0, 1).
  const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
  // The logarithm of 0 is minus infinity, so u = 0 takes a finite value; with m = 2 that gives a
  // level near 1022, cut to 255 below.
  const double ln_u = u == 0.0 ? -708.3964185322641 : std::log(u);
  // At least 2, because ln(1) = 0 would make the division below fail to give a finite level.
  const double m = static_cast<double>(std::max<std::uint64_t>(index.m, 2));
  const double level = std::floor(-ln_u / std::log(m));
  // Only u = 0 draws above the one-byte range; the level is cut before anything stores it.
  return static_cast<std::uint8_t>(std::min(level, static_cast<double>(kMaxStoredLevel)));
}

Status<std::string> hnsw_insert_incremental(HnswIndex& index, std::uint64_t slot,
                                            std::span<const float> vectors,
                                            std::span<const float> norms, std::uint64_t dimension) {
  if (auto valid = validate_topology(index); !valid) return valid;
  if (dimension != index.dimension) return fail("dimension mismatch on incremental insert");
  if (dimension == 0) return fail("incremental insert requires a non-zero dimension");
  // Rows, levels and vectors are matched by slot number, so slots are appended without gaps.
  if (slot != index.node_count) {
    return fail("incremental insert slot must be the next contiguous slot");
  }
  if (vectors.size() % dimension != 0) {
    return fail("incremental insert vector buffer has a partial vector");
  }
  if (norms.size() != vectors.size() / dimension) {
    return fail("incremental insert vector and norm cardinalities differ");
  }
  if (index.node_count >= norms.size()) {
    return fail("incremental insert buffers do not contain the new slot");
  }

  // From here the index changes. The draw counter and the node count each rise by one, which keeps
  // them equal for the next call's check.
  const std::uint8_t level = hnsw_draw_level(index);
  const auto s = static_cast<std::uint32_t>(slot);
  index.levels.push_back(level);
  // Adds the layers still lacking up to the drawn level: level 2 on an empty index creates layers
  // 0, 1 and 2.
  for (std::uint64_t l = index.layers.size(); l <= level; ++l) {
    index.layers.emplace_back(l == 0, hnsw_layer_bound(index.m, l));
    // An index built here from its first slot carries its vectors on layer 0.
    if (l == 0) index.layers[0].carry_vectors(dimension);
  }
  for (std::uint64_t l = 0; l <= level; ++l) index.layers[l].add_row(s);
  // The vector goes into its row before linking, because neighbour selection reads distances from
  // the rows.
  hnsw_carry_vector(index, s, vectors, norms);
  index.node_count += 1;
  // The first slot has nothing to link to and simply becomes the entry point.
  if (!index.entry_point) {
    index.entry_point = s;
    index.max_level = level;
    return {};
  }
  const HnswVectorView view{vectors, norms, dimension, index.metric};
  if (auto linked = link(index, view, s, level, *index.entry_point); !linked) return linked;
  // Raised only after linking, which needs the old top: the new upper layers hold just this slot,
  // and the old entry point has no row there.
  if (level > index.max_level) {
    index.entry_point = s;
    index.max_level = level;
  }
  return {};
}

Status<std::string> hnsw_relink_incremental(HnswIndex& index, std::uint64_t slot,
                                            std::span<const float> vectors,
                                            std::span<const float> norms, std::uint64_t dimension) {
  if (auto valid = validate_topology(index); !valid) return valid;
  if (dimension != index.dimension) return fail("dimension mismatch on relink");
  if (dimension == 0) return fail("relink requires a non-zero dimension");
  if (slot >= index.node_count) return fail("relink slot is outside the topology");
  if (vectors.size() % dimension != 0) return fail("relink vector buffer has a partial vector");
  if (norms.size() != vectors.size() / dimension) {
    return fail("relink vector and norm cardinalities differ");
  }
  if (norms.size() < index.node_count) return fail("relink buffers do not cover the topology");
  if (!index.entry_point) return fail("relink on a topology with no entry point");

  const HnswVectorView view{vectors, norms, dimension, index.metric};
  const auto s = static_cast<std::uint32_t>(slot);
  // The slot's row takes the new vector before its distances are measured. No level is drawn, so
  // the draw counter stays equal to the node count.
  hnsw_carry_vector(index, s, vectors, norms);
  return link(index, view, s, index.levels[s], *index.entry_point);
}

// Serves stores whose vectors already live in layer 0's rows: the view reads those rows, so
// nothing is copied before linking.
Status<std::string> hnsw_relink_incremental(HnswIndex& index, std::uint64_t slot,
                                            const HnswVectorView& view) {
  if (auto valid = validate_topology(index); !valid) return valid;
  if (view.dimension != index.dimension) return fail("dimension mismatch on relink");
  if (view.dimension == 0) return fail("relink requires a non-zero dimension");
  // Linking selects neighbours by the index's metric but searches through the view, so the two
  // must agree for distances to be comparable.
  if (view.metric != index.metric) return fail("relink view metric differs from the index's");
  if (slot >= index.node_count) return fail("relink slot is outside the topology");
  if (view.slot_count() < index.node_count) return fail("relink buffers do not cover the topology");
  if (!index.entry_point) return fail("relink on a topology with no entry point");
  const auto s = static_cast<std::uint32_t>(slot);
  return link(index, view, s, index.levels[s], *index.entry_point);
}

}  // namespace tarnel::engine

#include "engine/graph/indexes/hnsw_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/datatypes/vector_metric.h"
#include "engine/graph/indexes/hnsw_distance_batch.h"

namespace tarnel::engine {
namespace {

// The slots one layer search has met, reused by every search on its thread: one bit a slot, so
// that the set of a whole layer stays in the first-level cache beside the rows being scored (a
// mark of two bytes a slot spilled out of it and missed on a large share of the lookups). A search
// clears only the words its predecessor set, which it lists as it sets their first bit, so that
// starting a search costs what the last one visited and not the layer's size. The bits grow to the
// largest slot count the thread has searched and stay for the thread's life.
class VisitedSlots {
 public:
  void begin(std::uint64_t slot_count) {
    for (std::size_t i = 0; i < touched_count_; ++i) words_[touched_[i]] = 0;
    touched_count_ = 0;
    const std::size_t words = static_cast<std::size_t>((slot_count + 63) / 64);
    if (words_.size() < words) {
      words_.resize(words, 0);
      touched_.resize(words + 1);
    }
  }
  // The set as loops use it: its pointers and count held in locals, which stores through other
  // pointers cannot be taken to change, so that they stay in registers. Written back by end().
  class Marker {
   public:
    explicit Marker(VisitedSlots& set)
        : set_(set),
          words_(set.words_.data()),
          touched_(set.touched_.data()),
          touched_count_(set.touched_count_) {}
    // Marks `slot` met; answers whether it was not yet. Requires: slot below the count given to
    // begin().
    [[gnu::always_inline]] bool insert(std::uint32_t slot) {
      const std::uint32_t at = slot >> 6;
      const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
      const std::uint64_t word = words_[at];
      if ((word & bit) != 0) return false;
      // Listed once, when its first bit is set (written always, kept only then): the list never
      // outgrows the words, and has one place more for the write that is not kept.
      touched_[touched_count_] = at;
      touched_count_ += word == 0 ? 1 : 0;
      words_[at] = word | bit;
      return true;
    }
    void end() { set_.touched_count_ = touched_count_; }

   private:
    VisitedSlots& set_;
    std::uint64_t* words_;
    std::uint32_t* touched_;
    std::size_t touched_count_;
  };

  // Requires: slot below the count given to begin().
  bool insert(std::uint32_t slot) {
    Marker marker(*this);
    const bool fresh = marker.insert(slot);
    marker.end();
    return fresh;
  }

 private:
  std::vector<std::uint64_t> words_;
  std::vector<std::uint32_t> touched_;
  std::size_t touched_count_ = 0;
};

// A thread's layer-search state: the visited set, the two heaps' storage and room for one
// list's new slots and their distances, kept between searches so that a search allocates only its
// answer.
struct LayerSearchScratch {
  VisitedSlots visited;
  std::vector<HnswCandidate> open;
  std::vector<HnswCandidate> kept;
  std::vector<std::uint32_t> fresh;
  std::vector<float> fresh_distances;

  // Room for a list of `length` slots.
  void fit_list(std::size_t length) {
    if (fresh.size() < length) {
      fresh.resize(length);
      fresh_distances.resize(length);
    }
  }
};

// Asks for every cache line of a slot's vector, and for its norm when the distance reads it. A
// list's slots lie anywhere in the store, so the hardware sees no stream to follow: a line not
// asked for here is a miss the distance waits for. Past the first kilobyte of a long vector the
// lines are left to the hardware, so that a list's requests never crowd out the cache. The view's
// fields are read once, into locals, for loops that ask for many slots.
class VectorPrefetch {
 public:
  VectorPrefetch(const HnswRows& rows, bool with_norms)
      : vectors_(rows.vectors),
        stride_(rows.stride),
        norms_(with_norms ? rows.norms : nullptr),
        norm_stride_(rows.norm_stride),
        floats_(std::min<std::uint64_t>(rows.dimension, kMaxFloats)) {}

  [[gnu::always_inline]] void operator()(std::uint32_t slot) const {
    if (floats_ == 0) return;
    const float* at = vectors_ + std::size_t{slot} * stride_;
    for (std::uint64_t i = 0; i < floats_; i += kFloatsPerLine) __builtin_prefetch(at + i);
    // A row that does not start on a line spills into one line more.
    __builtin_prefetch(at + floats_ - 1);
    if (norms_ != nullptr) __builtin_prefetch(norms_ + std::size_t{slot} * norm_stride_);
  }

 private:
  static constexpr std::uint64_t kFloatsPerLine = 16;
  static constexpr std::uint64_t kMaxFloats = 16 * kFloatsPerLine;
  const float* vectors_;
  std::uint64_t stride_;
  const float* norms_;
  std::uint64_t norm_stride_;
  std::uint64_t floats_;
};

// Gathers the slots of `list` below `reachable` that the search has not met into `fresh`, marks
// them met and asks for their vectors ahead, so that the vectors arrive from memory together;
// answers how many there are. Marking a list's slots before scoring them changes nothing: only a
// slot listed twice is met twice, and it is scored once either way.
[[gnu::always_inline]] inline std::size_t gather_fresh(std::span<const std::uint32_t> list,
                                                       std::uint64_t reachable,
                                                       VisitedSlots& visited,
                                                       const VectorPrefetch& prefetch,
                                                       std::uint32_t* fresh) {
  VisitedSlots::Marker marker(visited);
  const std::uint32_t* at = list.data();
  const std::uint32_t* const end = at + list.size();
  std::size_t count = 0;
  for (; at != end; ++at) {
    const std::uint32_t n = *at;
    if (n >= reachable || !marker.insert(n)) continue;
    fresh[count++] = n;
    prefetch(n);
  }
  marker.end();
  return count;
}

LayerSearchScratch& layer_search_scratch() {
  thread_local LayerSearchScratch scratch;
  return scratch;
}

struct Nearer {
  bool operator()(const HnswCandidate& a, const HnswCandidate& b) const {
    return a.distance > b.distance;
  }
};
struct Farther {
  bool operator()(const HnswCandidate& a, const HnswCandidate& b) const {
    return a.distance < b.distance;
  }
};

// The distance to one query in one form: of a slot, or of kScoreBatch slots side by side
// (hnsw_distance_batch.h), equal bit for bit.
constexpr std::size_t kScoreBatch = 4;

template <HnswDistanceForm kForm, bool kWide>
struct FormDistance {
  HnswRows rows;
  std::span<const float> query;
  float query_norm;

  [[gnu::always_inline]] float operator()(std::uint32_t s) const {
    return hnsw_form_distance<kForm, kWide>(query, query_norm, {rows.row(s), rows.dimension},
                                            rows.norm(s));
  }
  [[gnu::always_inline]] void batch(const std::uint32_t* slots, float* out) const {
    hnsw_form_distances<kForm, kWide, kScoreBatch>(rows, query, query_norm, slots, out);
  }
  [[nodiscard]] VectorPrefetch prefetch() const {
    return {rows, kForm == HnswDistanceForm::Cosine};
  }
};

// The distances of `slots` in order, into `out`; a list's distances do not depend on one another,
// so they are scored in batches and the search then reads them in list order.
// `scored(j)` is called once slot j has its distance, for work that need not wait for the whole
// list.
template <class Distance, class Scored>
[[gnu::always_inline]] inline void score_all(const Distance& distance, const std::uint32_t* slots,
                                             std::size_t count, float* out, Scored scored) {
  std::size_t j = 0;
  for (; j + kScoreBatch <= count; j += kScoreBatch) {
    distance.batch(slots + j, out + j);
    for (std::size_t k = 0; k < kScoreBatch; ++k) scored(j + k);
  }
  for (; j < count; ++j) {
    out[j] = distance(slots[j]);
    scored(j);
  }
}
template <class Distance>
[[gnu::always_inline]] inline void score_all(const Distance& distance, const std::uint32_t* slots,
                                             std::size_t count, float* out) {
  score_all(distance, slots, count, out, [](std::size_t) {});
}

// The heaps are the standard library's heap algorithms over the scratch vectors, with the same
// comparators a std::priority_queue would use, so ties leave the heaps in the same order.
// `kEverySlot`: the layer is layer 0, where a slot's row is the slot itself.
template <bool kEverySlot, class Distance>
[[gnu::always_inline]] inline std::vector<HnswCandidate> search_layer(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, const HnswVectorView& view, Distance distance) {
  const std::uint64_t reachable = std::min(slot_count, view.slot_count());
  const std::uint64_t rows = links.row_count();
  const VectorPrefetch prefetch = distance.prefetch();
  LayerSearchScratch& scratch = layer_search_scratch();
  VisitedSlots& visited = scratch.visited;
  visited.begin(reachable);
  std::vector<HnswCandidate>& open = scratch.open;
  std::vector<HnswCandidate>& kept = scratch.kept;
  open.clear();
  kept.clear();
  const Nearer nearer_first;
  const Farther farther_first;
  const auto open_push = [&](HnswCandidate c) {
    open.push_back(c);
    std::push_heap(open.begin(), open.end(), nearer_first);
  };
  const auto kept_push = [&](HnswCandidate c) {
    kept.push_back(c);
    std::push_heap(kept.begin(), kept.end(), farther_first);
  };
  const auto kept_pop = [&] {
    std::pop_heap(kept.begin(), kept.end(), farther_first);
    kept.pop_back();
  };
  const auto row_of = [&](std::uint32_t slot) -> std::uint32_t {
    if constexpr (kEverySlot) {
      return slot < rows ? slot : HnswLayerLinks::kNoRow;
    } else {
      return links.row(slot);
    }
  };

  for (const std::uint32_t e : entries) {
    if (e >= reachable || !visited.insert(e)) continue;
    const HnswCandidate c{e, distance(e)};
    open_push(c);
    kept_push(c);
  }
  while (kept.size() > ef) kept_pop();

  const auto farthest = [&] {
    return kept.empty() ? std::numeric_limits<float>::infinity() : kept.front().distance;
  };
  while (!open.empty()) {
    const HnswCandidate c = open.front();
    std::pop_heap(open.begin(), open.end(), nearer_first);
    open.pop_back();
    if (c.distance > farthest() && kept.size() >= ef) break;
    const std::uint32_t row = c.slot < reachable ? row_of(c.slot) : HnswLayerLinks::kNoRow;
    if (row == HnswLayerLinks::kNoRow) continue;
    // The nearest open candidates left (the heap's top and its two children) are likely the next
    // to be expanded: ask for their lists while this one is scored.
    if constexpr (kEverySlot) {
      for (std::size_t i = 0; i < 3 && i < open.size(); ++i) links.prefetch_row(open[i].slot);
    }
    // First the list's new slots, then their distances, read in list order.
    const std::span<const std::uint32_t> list = links.list(row);
    scratch.fit_list(list.size());
    std::uint32_t* const fresh = scratch.fresh.data();
    float* const fresh_distances = scratch.fresh_distances.data();
    const std::size_t count = gather_fresh(list, reachable, visited, prefetch, fresh);
    // A slot nearer than the farthest kept joins the open candidates below and may be expanded
    // next: ask for its list as soon as its distance is known, while the rest are scored.
    const float bound = kept.size() < ef ? std::numeric_limits<float>::infinity() : farthest();
    score_all(distance, fresh, count, fresh_distances, [&](std::size_t j) {
      if constexpr (kEverySlot) {
        if (fresh_distances[j] < bound) links.prefetch_row(fresh[j]);
      }
    });
    for (std::size_t j = 0; j < count; ++j) {
      const std::uint32_t n = fresh[j];
      const float d = fresh_distances[j];
      if (d < farthest() || kept.size() < ef) {
        open_push({n, d});
        kept_push({n, d});
        if (kept.size() > ef) kept_pop();
      }
    }
  }
  std::vector<HnswCandidate> out;
  out.reserve(kept.size());
  while (!kept.empty()) {
    out.push_back(kept.front());
    kept_pop();
  }
  return out;
}

template <class Distance>
[[gnu::always_inline]] inline std::vector<HnswCandidate> search_any_layer(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, const HnswVectorView& view, Distance distance) {
  return links.every_slot() ? search_layer<true>(links, slot_count, entries, ef, view, distance)
                            : search_layer<false>(links, slot_count, entries, ef, view, distance);
}

// Calls `run` with the distance to `query` (norm `query_norm`) in the view's form, chosen once so
// that the caller's loop inlines it; `kWide`: with the wide sums (vector_lanes.h).
template <bool kWide, class Run>
[[gnu::always_inline]] inline auto with_form_distance(const HnswRows& rows, std::uint8_t metric,
                                                      std::span<const float> query,
                                                      float query_norm, Run&& run) {
  return hnsw_in_distance_form(
      metric, [&]<HnswDistanceForm kForm>() __attribute__((always_inline)) {
        return run(FormDistance<kForm, kWide>{rows, query, query_norm});
      });
}

// The layer search with the narrow or the wide sums. The wide form is compiled for AVX2 as a
// whole: every step of its loop is inlined into it, so that the distances run on 256-bit
// registers.
template <bool kWide>
[[gnu::always_inline]] inline std::vector<HnswCandidate> search_with_sums(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, const HnswVectorView& view, std::span<const float> query, float query_norm) {
  const HnswRows rows = hnsw_rows(links, std::min(slot_count, view.slot_count()), view);
  return with_form_distance<kWide>(
      rows, view.metric, query, query_norm, [&](auto distance) __attribute__((always_inline)) {
        return search_any_layer(links, slot_count, entries, ef, view, distance);
      });
}

std::vector<HnswCandidate> search_narrow(const HnswLayerLinks& links, std::uint64_t slot_count,
                                         std::span<const std::uint32_t> entries, std::uint64_t ef,
                                         const HnswVectorView& view, std::span<const float> query,
                                         float query_norm) {
  return search_with_sums<false>(links, slot_count, entries, ef, view, query, query_norm);
}

#if TARNEL_HNSW_WIDE_FORM
[[gnu::target("avx2")]] std::vector<HnswCandidate> search_wide(
    const HnswLayerLinks& links, std::uint64_t slot_count, std::span<const std::uint32_t> entries,
    std::uint64_t ef, const HnswVectorView& view, std::span<const float> query, float query_norm) {
  return search_with_sums<true>(links, slot_count, entries, ef, view, query, query_norm);
}
#endif

std::vector<HnswCandidate> search_from(const HnswLayerLinks& links, std::uint64_t slot_count,
                                       std::span<const std::uint32_t> entries, std::uint64_t ef,
                                       const HnswVectorView& view, std::span<const float> query,
                                       float query_norm) {
#if TARNEL_HNSW_WIDE_FORM
  if (hnsw_wide_sums()) {
    return search_wide(links, slot_count, entries, ef, view, query, query_norm);
  }
#endif
  return search_narrow(links, slot_count, entries, ef, view, query, query_norm);
}

}  // namespace

std::vector<HnswCandidate> hnsw_search_layer(const HnswLayerLinks& links, std::uint64_t slot_count,
                                             std::uint32_t entry, std::uint64_t ef,
                                             const HnswVectorView& view,
                                             std::span<const float> query, float query_norm) {
  const std::uint32_t entries[] = {entry};
  return search_from(links, slot_count, entries, ef, view, query, query_norm);
}

std::vector<HnswCandidate> hnsw_search_layer_multi(const HnswLayerLinks& links,
                                                   std::uint64_t slot_count,
                                                   std::span<const std::uint32_t> entries,
                                                   std::uint64_t ef, const HnswVectorView& view,
                                                   std::uint32_t query) {
  // A query slot without a vector has no distance to anything.
  if (query >= view.slot_count()) return {};
  return search_from(links, slot_count, entries, ef, view, view.vector(query), view.norms[query]);
}

namespace {

// A layer search with ef 1, which is a greedy walk: from the current slot, score its list's
// unvisited slots in order and move to each that is strictly nearer than the nearest so far; stop
// when a list brings nothing nearer. It visits and scores exactly what the heap search with ef 1
// does, and ends on the slot that search answers, without its heaps.
template <class Distance>
[[gnu::always_inline]] inline std::uint32_t greedy_walk(const HnswLayerLinks& links,
                                                        std::uint64_t slot_count,
                                                        std::uint32_t entry,
                                                        const HnswVectorView& view,
                                                        Distance distance) {
  const std::uint64_t reachable = std::min(slot_count, view.slot_count());
  if (entry >= reachable) return entry;
  LayerSearchScratch& scratch = layer_search_scratch();
  VisitedSlots& visited = scratch.visited;
  visited.begin(reachable);
  visited.insert(entry);
  std::uint32_t current = entry;
  float nearest = distance(entry);
  for (bool moved = true; moved;) {
    moved = false;
    const std::uint32_t row = links.row(current);
    if (row == HnswLayerLinks::kNoRow) break;
    const std::span<const std::uint32_t> list = links.list(row);
    scratch.fit_list(list.size());
    const std::size_t count =
        gather_fresh(list, reachable, visited, distance.prefetch(), scratch.fresh.data());
    score_all(distance, scratch.fresh.data(), count, scratch.fresh_distances.data());
    for (std::size_t j = 0; j < count; ++j) {
      if (scratch.fresh_distances[j] < nearest) {
        nearest = scratch.fresh_distances[j];
        current = scratch.fresh[j];
        moved = true;
      }
    }
  }
  return current;
}

// `carrier`: the layer whose rows may carry the vectors (layer 0, or the walked layer itself).
template <bool kWide>
[[gnu::always_inline]] inline std::uint32_t greedy_with_sums(
    const HnswLayerLinks& links, const HnswLayerLinks& carrier, std::uint64_t slot_count,
    std::uint32_t entry, const HnswVectorView& view, std::span<const float> query,
    float query_norm) {
  const HnswRows rows = hnsw_rows(carrier, std::min(slot_count, view.slot_count()), view);
  return with_form_distance<kWide>(
      rows, view.metric, query, query_norm, [&](auto distance) __attribute__((always_inline)) {
        return greedy_walk(links, slot_count, entry, view, distance);
      });
}

std::uint32_t greedy_narrow(const HnswLayerLinks& links, const HnswLayerLinks& carrier,
                            std::uint64_t slot_count, std::uint32_t entry,
                            const HnswVectorView& view, std::span<const float> query,
                            float query_norm) {
  return greedy_with_sums<false>(links, carrier, slot_count, entry, view, query, query_norm);
}

#if TARNEL_HNSW_WIDE_FORM
[[gnu::target("avx2")]] std::uint32_t greedy_wide(const HnswLayerLinks& links,
                                                  const HnswLayerLinks& carrier,
                                                  std::uint64_t slot_count, std::uint32_t entry,
                                                  const HnswVectorView& view,
                                                  std::span<const float> query, float query_norm) {
  return greedy_with_sums<true>(links, carrier, slot_count, entry, view, query, query_norm);
}
#endif

std::uint32_t greedy_from(const HnswLayerLinks& links, const HnswLayerLinks& carrier,
                          std::uint64_t slot_count, std::uint32_t entry, const HnswVectorView& view,
                          std::span<const float> query, float query_norm) {
#if TARNEL_HNSW_WIDE_FORM
  if (hnsw_wide_sums()) {
    return greedy_wide(links, carrier, slot_count, entry, view, query, query_norm);
  }
#endif
  return greedy_narrow(links, carrier, slot_count, entry, view, query, query_norm);
}

}  // namespace

std::uint32_t hnsw_nearest_on_layer(const HnswLayerLinks& links, std::uint64_t slot_count,
                                    std::uint32_t entry, const HnswVectorView& view,
                                    std::span<const float> query, float query_norm) {
  return greedy_from(links, links, slot_count, entry, view, query, query_norm);
}

std::uint32_t hnsw_nearest_on_layer_to_slot(const HnswLayerLinks& links, std::uint64_t slot_count,
                                            std::uint32_t entry, const HnswVectorView& view,
                                            std::uint32_t query) {
  if (query >= view.slot_count()) return entry;
  return greedy_from(links, links, slot_count, entry, view, view.vector(query), view.norms[query]);
}

HnswRows hnsw_rows(const HnswLayerLinks& links, std::uint64_t reachable,
                   const HnswVectorView& view) {
  const std::uint64_t d = links.vector_dimension();
  if (!links.every_slot() || d == 0 || d != view.dimension || links.row_count() < reachable) {
    return HnswRows::of(view);
  }
  const auto* vectors = reinterpret_cast<const float*>(links.words());
  return {vectors, links.stride(), vectors + d, links.stride(), d};
}

const HnswLayerLinks& hnsw_layer_links(const HnswIndex& index, std::uint64_t layer) {
  static const HnswLayerLinks empty;
  return layer < index.layers.size() ? index.layers[layer] : empty;
}

namespace {

// Nearer first; a NaN distance after every number and equal to another NaN, so that the order is
// a strict weak order whatever the distances.
bool nearer(const HnswCandidate& a, const HnswCandidate& b) {
  const bool a_nan = std::isnan(a.distance);
  const bool b_nan = std::isnan(b.distance);
  if (a_nan || b_nan) return !a_nan && b_nan;
  return a.distance < b.distance;
}

}  // namespace

std::vector<HnswCandidate> hnsw_knn_search(const HnswIndex& index, std::span<const float> query,
                                           std::uint64_t k,
                                           std::optional<std::uint64_t> override_ef,
                                           float query_norm, const HnswVectorView& view) {
  if (k == 0 || index.node_count == 0 || !index.entry_point) return {};
  const std::uint64_t ef = std::max(override_ef.value_or(index.ef_search), k);
  std::uint32_t current = *index.entry_point;
  // The upper layers' searches with ef 1 are greedy walks (hnsw_nearest_on_layer ends where each
  // would), which need neither heaps nor an answer to allocate.
  // The walks read the vectors layer 0 carries, the rows the search ends on.
  for (std::uint64_t layer = index.max_level; layer >= 1; --layer) {
    current = greedy_from(hnsw_layer_links(index, layer), hnsw_layer_links(index, 0),
                          index.node_count, current, view, query, query_norm);
  }
  auto found = hnsw_search_layer(hnsw_layer_links(index, 0), index.node_count, current, ef, view,
                                 query, query_norm);
  std::stable_sort(found.begin(), found.end(), nearer);
  if (found.size() > k) found.resize(k);
  return found;
}

}  // namespace tarnel::engine

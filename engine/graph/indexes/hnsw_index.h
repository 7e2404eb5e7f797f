#pragma once
// The approximate-nearest-neighbour graph over the slots of one embedding store.
//
// Each slot sits on layers 0 to `levels[slot]`. Layer 0 allows 2 × M neighbours a slot, every
// upper layer M. Searches start at the entry point, which sits on the top layer `max_level`. The
// structure is a plain value: the embedding store that holds it decides who may read and replace
// it.
//
// The lists of one layer live in one contiguous array (HnswLayerLinks) with a fixed number of
// words a slot, so that a search reads a slot's list with one lookup and no pointer chase. Layer 0
// holds a row for every slot, at row = slot; an upper layer holds rows only for the slots that
// reach it, in slot order. The container file stores the lists slot by slot
// (HnswNestedLists); a loaded index is converted once, when it is installed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarnel::engine {

// Neighbour lists slot by slot: slot → layer → neighbour ids (the stored form).
using HnswNestedLists = std::vector<std::vector<std::vector<std::uint32_t>>>;

// The neighbour lists of one layer. A row is the list's length followed by room for `capacity()`
// ids; words past the length are 0. A new layer's capacity is its bound (256 for a larger bound);
// it grows, up to the bound, only when a list needs more room.
class HnswLayerLinks {
 public:
  static constexpr std::uint32_t kNoRow = 0xffffffffU;

  HnswLayerLinks() = default;
  // An empty layer whose lists hold at most `bound` ids. `every_slot`: layer 0, where the row of a
  // slot is the slot.
  HnswLayerLinks(bool every_slot, std::uint64_t bound);
  // The same with room for `capacity` ids a row to begin with (cut to the bound).
  HnswLayerLinks(bool every_slot, std::uint64_t bound, std::uint64_t capacity);

  [[nodiscard]] bool every_slot() const { return every_slot_; }
  [[nodiscard]] std::uint64_t bound() const { return bound_; }
  [[nodiscard]] std::uint64_t capacity() const { return stride_ == 0 ? 0 : stride_ - 1; }
  [[nodiscard]] std::uint64_t row_count() const { return rows_; }
  // The slots with a row, ascending (empty on layer 0).
  [[nodiscard]] const std::vector<std::uint32_t>& members() const { return members_; }

  // The row of `slot`, or kNoRow when the slot is not on this layer.
  [[nodiscard]] std::uint32_t row(std::uint32_t slot) const {
    if (every_slot_) return slot < rows_ ? slot : kNoRow;
    return member_row(slot);
  }
  // Requires: r < row_count().
  [[nodiscard]] std::span<const std::uint32_t> list(std::uint32_t r) const {
    const std::uint32_t* at = words_.data() + std::size_t{r} * stride_;
    return {at + 1, at[0]};
  }
  // The list of `slot`, empty when the slot is not on this layer.
  [[nodiscard]] std::span<const std::uint32_t> list_of(std::uint32_t slot) const {
    const std::uint32_t r = row(slot);
    return r == kNoRow ? std::span<const std::uint32_t>{} : list(r);
  }
  // Asks for every cache line of a layer-0 row ahead of its reading.
  void prefetch_row(std::uint32_t slot) const {
    if (!every_slot_ || slot >= rows_) return;
    const std::uint32_t* at = words_.data() + std::size_t{slot} * stride_;
    for (std::uint64_t i = 0; i < stride_; i += 16) __builtin_prefetch(at + i);
    // A row that does not start on a line spills into one line more.
    __builtin_prefetch(at + stride_ - 1);
  }

  // Appends an empty row for `slot`, which must be above every member (on layer 0: the row count).
  void add_row(std::uint32_t slot);
  // Replaces row r's list. Requires: r < row_count(), ids.size() ≤ bound().
  void set_list(std::uint32_t r, std::span<const std::uint32_t> ids);
  // Appends one id to row r's list. Requires: its length below bound().
  void push(std::uint32_t r, std::uint32_t id);

  // Equal lists on equal rows (the capacity does not count).
  friend bool operator==(const HnswLayerLinks& a, const HnswLayerLinks& b);

 private:
  [[nodiscard]] std::uint32_t member_row(std::uint32_t slot) const;
  void grow(std::uint64_t needed);

  bool every_slot_ = false;
  std::uint64_t bound_ = 0;
  std::uint64_t stride_ = 0;
  std::uint64_t rows_ = 0;
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t> words_;
};

struct HnswIndex {
  std::uint64_t m = 0;
  std::uint64_t ef_construction = 0;
  std::uint64_t ef_search = 0;
  std::uint8_t metric = 0;  // metric code: 0 cosine, 1 dot_product, 2 euclidean
  std::uint64_t dimension = 0;
  std::uint64_t node_count = 0;
  std::vector<std::uint8_t> levels;    // top layer of each slot
  std::vector<HnswLayerLinks> layers;  // layer → its lists; max_level + 1 of them once a slot is in
  std::optional<std::uint32_t> entry_point;
  std::uint64_t max_level = 0;
  std::uint64_t level_seed = 0;
  std::uint64_t insertion_count = 0;

  friend bool operator==(const HnswIndex&, const HnswIndex&) = default;
};

// The bound of a list on `layer`: 2 × M on layer 0 (saturating), M above.
[[nodiscard]] std::uint64_t hnsw_layer_bound(std::uint64_t m, std::uint64_t layer);

// The layers of an index with M `m` whose slot s sits on layers 0 to levels[s] with the lists
// lists[s]. Nothing when the two differ in slot count, a slot's list count is not its level + 1,
// or a list is longer than its layer's bound. Ids are taken as they are.
[[nodiscard]] std::optional<std::vector<HnswLayerLinks>> hnsw_layers_from_lists(
    std::uint64_t m, std::span<const std::uint8_t> levels, const HnswNestedLists& lists);

// The index's lists slot by slot: for each slot, its lists on layers 0 to its level.
[[nodiscard]] HnswNestedLists hnsw_nested_lists(const HnswIndex& index);

}  // namespace tarnel::engine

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
//
// Layer 0 may also carry each slot's vector and norm in its row, so that a search finds a slot's
// vector, norm and list in one region of memory: a list's slots lie anywhere in the store, and
// with the vectors apart every expanded slot cost a miss on its list besides the misses on its
// neighbours' vectors, on pages of their own. An index built by inserts carries them from its
// first slot, each insert or relink copying its slot's (hnsw_carry_vector). An installed index is
// given them (hnsw_carry_vectors) and then holds the store's one copy: the store lets go of its own
// array and reads its vectors from these rows (embedding_store_vectors.h). Where the store keeps
// its own array besides, whoever changes a vector in the store copies it before the index is read
// or relinked again. A search reads the rows' vectors in place of the store's buffers.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace tarnel::engine {

// Neighbour lists slot by slot: slot → layer → neighbour ids (the stored form).
using HnswNestedLists = std::vector<std::vector<std::vector<std::uint32_t>>>;

// Storage that starts on a cache line, so that rows of whole lines start on one.
template <class T>
struct HnswLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  HnswLineAllocator() = default;
  template <class U>
  explicit HnswLineAllocator(const HnswLineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kLine); }
  friend bool operator==(const HnswLineAllocator&, const HnswLineAllocator&) { return true; }
};

// The neighbour lists of one layer. A row is the list's length followed by room for `capacity()`
// ids; words past the length are 0. A new layer's capacity is its bound (256 for a larger bound);
// it grows, up to the bound, only when a list needs more room. A layer-0 row that carries its
// slot's vector holds the vector's floats first, then the norm, then the list, and is padded to
// whole cache lines.
class HnswLayerLinks {
 public:
  static constexpr std::uint32_t kNoRow = 0xffffffffU;
  static constexpr std::uint64_t kLineWords = 16;

  HnswLayerLinks() = default;
  // An empty layer whose lists hold at most `bound` ids. `every_slot`: layer 0, where the row of a
  // slot is the slot.
  HnswLayerLinks(bool every_slot, std::uint64_t bound);
  // The same with room for `capacity` ids a row to begin with (cut to the bound).
  HnswLayerLinks(bool every_slot, std::uint64_t bound, std::uint64_t capacity);

  [[nodiscard]] bool every_slot() const { return every_slot_; }
  [[nodiscard]] std::uint64_t bound() const { return bound_; }
  [[nodiscard]] std::uint64_t capacity() const { return capacity_; }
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
    const std::uint32_t* at = words_.data() + std::size_t{r} * stride_ + list_at_;
    return {at + 1, at[0]};
  }
  // The list of `slot`, empty when the slot is not on this layer.
  [[nodiscard]] std::span<const std::uint32_t> list_of(std::uint32_t slot) const {
    const std::uint32_t r = row(slot);
    return r == kNoRow ? std::span<const std::uint32_t>{} : list(r);
  }
  // Asks for every cache line of a layer-0 row's list ahead of its reading.
  void prefetch_row(std::uint32_t slot) const {
    if (!every_slot_ || slot >= rows_) return;
    const std::uint32_t* at = words_.data() + std::size_t{slot} * stride_ + list_at_;
    for (std::uint64_t i = 0; i <= capacity_; i += kLineWords) __builtin_prefetch(at + i);
    // A list that does not start on a line spills into one line more.
    __builtin_prefetch(at + capacity_);
  }

  // The floats of the vector each row carries; 0 when the rows carry none.
  [[nodiscard]] std::uint64_t vector_dimension() const { return dimension_; }
  // Words from one row to the next; a carried vector starts each row.
  [[nodiscard]] std::uint64_t stride() const { return stride_; }
  [[nodiscard]] const std::uint32_t* words() const { return words_.data(); }
  // Requires: r < row_count() and a carried vector.
  [[nodiscard]] const float* vector(std::uint32_t r) const {
    return reinterpret_cast<const float*>(words_.data() + std::size_t{r} * stride_);
  }
  [[nodiscard]] float norm(std::uint32_t r) const { return vector(r)[dimension_]; }
  // Lays layer 0's rows out again with room for a vector of `dimension` floats and a norm, all
  // zero until set_vector gives them (0: carrying none). Requires: every_slot().
  void carry_vectors(std::uint64_t dimension);
  // Lays layer 0's rows out once more, exactly as many words as they need, with room for a vector
  // of `dimension` floats and for a list of the bound: no later change of a list moves a row, so
  // that the rows can hold the one copy of the store's vectors (embedding_store_vectors.h). False,
  // and nothing changes, when the bound exceeds the rows' eager capacity or this is not layer 0.
  bool settle_rows(std::uint64_t dimension);
  // Copies row r's vector and norm. Requires: r < row_count(), values.size() ==
  // vector_dimension() > 0.
  void set_vector(std::uint32_t r, std::span<const float> values, float norm);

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

  // Lays the rows out with room for `capacity` ids and a vector of `dimension` floats.
  void lay_out(std::uint64_t capacity, std::uint64_t dimension);

  bool every_slot_ = false;
  std::uint64_t bound_ = 0;
  std::uint64_t capacity_ = 0;
  std::uint64_t dimension_ = 0;
  std::uint64_t list_at_ = 0;  // the word of a row holding its list's length
  std::uint64_t stride_ = 0;
  std::uint64_t rows_ = 0;
  std::vector<std::uint32_t> members_;
  std::vector<std::uint32_t, HnswLineAllocator<std::uint32_t>> words_;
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

// Gives the index's layer 0 the vectors and norms of its slots from the store's `vectors` (the
// index's dimension a slot) and `norms`. Nothing changes when layer 0 lacks a row a slot, the
// dimension is 0 or the buffers do not hold every slot.
void hnsw_carry_vectors(HnswIndex& index, std::span<const float> vectors,
                        std::span<const float> norms);

// Copies slot `slot`'s vector and norm from the store's buffers into layer 0 when it carries
// vectors and the buffers hold the slot; does nothing otherwise.
void hnsw_carry_vector(HnswIndex& index, std::uint32_t slot, std::span<const float> vectors,
                       std::span<const float> norms);

}  // namespace tarnel::engine

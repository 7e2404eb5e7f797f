#include "engine/graph/indexes/hnsw_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/huge_pages.h"

namespace tarnel::engine {
namespace {

// Beyond this bound a layer's rows start smaller than the bound and grow when a list needs it, so
// that a huge M read from a file costs memory only for the lists that exist.
constexpr std::uint64_t kEagerCapacity = 256;

using Words = std::vector<std::uint32_t, HnswLineAllocator<std::uint32_t>>;

// Makes room for `size` words, advising huge pages on fresh room before it is first touched: a
// search reads rows all over a large layer, and with small pages nearly every row it reads costs a
// miss in the translation cache besides the miss on the row.
void reserve_words(Words& words, std::size_t size) {
  if (size <= words.capacity()) return;
  words.reserve(std::max(size, 2 * words.capacity()));
  advise_huge_pages_for(words);
}

}  // namespace

HnswLayerLinks::HnswLayerLinks(bool every_slot, std::uint64_t bound)
    : HnswLayerLinks(every_slot, bound, kEagerCapacity) {}

HnswLayerLinks::HnswLayerLinks(bool every_slot, std::uint64_t bound, std::uint64_t capacity)
    : every_slot_(every_slot), bound_(bound) {
  lay_out(std::min(bound, capacity), 0);
}

void HnswLayerLinks::lay_out(std::uint64_t capacity, std::uint64_t dimension) {
  // Without a vector a row is its list alone, packed; with one, whole lines, so that every
  // vector starts on a line and spans no more lines than it must.
  const std::uint64_t list_at = dimension == 0 ? 0 : dimension + 1;
  std::uint64_t stride = list_at + 1 + capacity;
  if (dimension != 0) stride = (stride + kLineWords - 1) / kLineWords * kLineWords;
  if (rows_ != 0) {
    Words words;
    reserve_words(words, static_cast<std::size_t>(rows_ * stride));
    words.resize(static_cast<std::size_t>(rows_ * stride), 0);
    const std::uint64_t carried = std::min(dimension, dimension_);
    for (std::uint64_t r = 0; r < rows_; ++r) {
      const std::uint32_t* from = words_.data() + r * stride_;
      std::uint32_t* to = words.data() + r * stride;
      // The vector and its norm are floats, read back through float pointers: copied as bytes,
      // never as words, so that no word-typed store stands where a float is read.
      std::memcpy(to, from, static_cast<std::size_t>(carried) * sizeof(std::uint32_t));
      if (carried != 0) std::memcpy(to + dimension, from + dimension_, sizeof(std::uint32_t));
      std::copy(from + list_at_, from + list_at_ + 1 + from[list_at_], to + list_at);
    }
    words_ = std::move(words);
  }
  capacity_ = capacity;
  dimension_ = dimension;
  list_at_ = list_at;
  stride_ = stride;
}

std::uint32_t HnswLayerLinks::member_row(std::uint32_t slot) const {
  const auto it = std::lower_bound(members_.begin(), members_.end(), slot);
  if (it == members_.end() || *it != slot) return kNoRow;
  return static_cast<std::uint32_t>(it - members_.begin());
}

void HnswLayerLinks::add_row(std::uint32_t slot) {
  if (!every_slot_) members_.push_back(slot);
  rows_ += 1;
  reserve_words(words_, static_cast<std::size_t>(rows_ * stride_));
  words_.resize(static_cast<std::size_t>(rows_ * stride_), 0);
}

void HnswLayerLinks::grow(std::uint64_t needed) {
  lay_out(std::min(bound_, std::max(needed, 2 * capacity_)), dimension_);
}

void HnswLayerLinks::carry_vectors(std::uint64_t dimension) {
  if (dimension != dimension_) lay_out(capacity_, dimension);
}

bool HnswLayerLinks::settle_rows(std::uint64_t dimension) {
  if (!every_slot_ || bound_ > kEagerCapacity) return false;
  // A fresh layout reserves exactly the words of its rows: none of the room a growing layer keeps.
  lay_out(bound_, dimension);
  return true;
}

void HnswLayerLinks::set_vector(std::uint32_t r, std::span<const float> values, float norm) {
  std::uint32_t* at = words_.data() + std::size_t{r} * stride_;
  // Copied as bytes: the words are read back as floats.
  std::memcpy(at, values.data(), values.size() * sizeof(float));
  std::memcpy(at + dimension_, &norm, sizeof norm);
}

void HnswLayerLinks::set_list(std::uint32_t r, std::span<const std::uint32_t> ids) {
  if (ids.size() > capacity()) grow(ids.size());
  std::uint32_t* at = words_.data() + std::size_t{r} * stride_ + list_at_;
  const std::uint32_t old = at[0];
  at[0] = static_cast<std::uint32_t>(ids.size());
  std::copy(ids.begin(), ids.end(), at + 1);
  if (old > ids.size()) std::fill(at + 1 + ids.size(), at + 1 + old, 0U);
}

void HnswLayerLinks::push(std::uint32_t r, std::uint32_t id) {
  const std::uint32_t length = words_[std::size_t{r} * stride_ + list_at_];
  if (length >= capacity()) grow(std::uint64_t{length} + 1);
  std::uint32_t* at = words_.data() + std::size_t{r} * stride_ + list_at_;
  at[1 + at[0]] = id;
  at[0] += 1;
}

bool operator==(const HnswLayerLinks& a, const HnswLayerLinks& b) {
  if (a.every_slot_ != b.every_slot_ || a.bound_ != b.bound_ || a.rows_ != b.rows_ ||
      a.members_ != b.members_) {
    return false;
  }
  for (std::uint64_t r = 0; r < a.rows_; ++r) {
    const auto x = a.list(static_cast<std::uint32_t>(r));
    const auto y = b.list(static_cast<std::uint32_t>(r));
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
  }
  return true;
}

std::uint64_t hnsw_layer_bound(std::uint64_t m, std::uint64_t layer) {
  if (layer != 0) return m;
  return m > std::numeric_limits<std::uint64_t>::max() / 2
             ? std::numeric_limits<std::uint64_t>::max()
             : 2 * m;
}

std::optional<std::vector<HnswLayerLinks>> hnsw_layers_from_lists(
    std::uint64_t m, std::span<const std::uint8_t> levels, const HnswNestedLists& lists) {
  if (levels.size() != lists.size()) return std::nullopt;
  std::uint64_t top = 0;
  for (std::size_t s = 0; s < lists.size(); ++s) {
    if (lists[s].size() != std::uint64_t{levels[s]} + 1) return std::nullopt;
    top = std::max<std::uint64_t>(top, levels[s]);
    for (std::size_t l = 0; l < lists[s].size(); ++l) {
      if (lists[s][l].size() > hnsw_layer_bound(m, l)) return std::nullopt;
    }
  }
  std::vector<HnswLayerLinks> layers;
  if (lists.empty()) return layers;
  // Each layer starts with room for its longest list only: rows no wider than the file's lists,
  // whatever M the file names.
  std::vector<std::uint64_t> longest(top + 1, 0);
  for (const auto& slot_lists : lists) {
    for (std::size_t l = 0; l < slot_lists.size(); ++l) {
      longest[l] = std::max<std::uint64_t>(longest[l], slot_lists[l].size());
    }
  }
  layers.reserve(top + 1);
  for (std::uint64_t l = 0; l <= top; ++l) {
    layers.emplace_back(l == 0, hnsw_layer_bound(m, l), longest[l]);
  }
  for (std::size_t s = 0; s < lists.size(); ++s) {
    const auto slot = static_cast<std::uint32_t>(s);
    for (std::size_t l = 0; l < lists[s].size(); ++l) {
      HnswLayerLinks& layer = layers[l];
      layer.add_row(slot);
      layer.set_list(static_cast<std::uint32_t>(layer.row_count() - 1), lists[s][l]);
    }
  }
  return layers;
}

HnswNestedLists hnsw_nested_lists(const HnswIndex& index) {
  HnswNestedLists out(index.levels.size());
  for (std::size_t s = 0; s < out.size(); ++s) {
    const auto slot = static_cast<std::uint32_t>(s);
    out[s].resize(std::size_t{index.levels[s]} + 1);
    for (std::size_t l = 0; l < out[s].size() && l < index.layers.size(); ++l) {
      const auto ids = index.layers[l].list_of(slot);
      out[s][l].assign(ids.begin(), ids.end());
    }
  }
  return out;
}

void hnsw_carry_vectors(HnswIndex& index, std::span<const float> vectors,
                        std::span<const float> norms) {
  const std::uint64_t d = index.dimension;
  if (index.layers.empty() || d == 0) return;
  HnswLayerLinks& layer = index.layers[0];
  const std::uint64_t rows = layer.row_count();
  if (!layer.every_slot() || vectors.size() / d < rows || norms.size() < rows) return;
  layer.carry_vectors(d);
  for (std::uint64_t r = 0; r < rows; ++r) {
    layer.set_vector(static_cast<std::uint32_t>(r), vectors.subspan(r * d, d), norms[r]);
  }
}

void hnsw_carry_vector(HnswIndex& index, std::uint32_t slot, std::span<const float> vectors,
                       std::span<const float> norms) {
  if (index.layers.empty()) return;
  HnswLayerLinks& layer = index.layers[0];
  const std::uint64_t d = layer.vector_dimension();
  if (d == 0 || slot >= layer.row_count() || vectors.size() / d <= slot || norms.size() <= slot) {
    return;
  }
  layer.set_vector(slot, vectors.subspan(std::size_t{slot} * d, d), norms[slot]);
}

}  // namespace tarnel::engine

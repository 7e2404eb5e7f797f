/*
 * Resolves a type name to a borrowed list of node indexes and lets callers iterate, search or copy
 * that list. A lookup tries the live table, then the removed names, then the mapped file, and the
 * first that knows the name decides. The resulting list has one of three forms, and each operation
 * switches on the form, reading only the span that belongs to it. Nothing is copied until a caller
 * asks for a vector.
 */
#include "engine/graph/storage/disk/type_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/graph/storage/disk/read_only_mapping.h"

namespace tarnel::engine {

TypeNodeList TypeNodeList::flat(std::span<const std::uint32_t> nodes) {
  TypeNodeList list;
  list.form_ = Form::Flat;
  list.flat_ = nodes;
  return list;
}

TypeNodeList TypeNodeList::mapped(std::span<const std::byte> bytes) {
  TypeNodeList list;
  list.form_ = Form::Mapped;
  // Drops a trailing partial element, so 10 bytes become 8 and later divisions by 4 are exact.
  list.mapped_ = bytes.first(bytes.size() - bytes.size() % 4);
  return list;
}

TypeNodeList TypeNodeList::chunked(std::span<const NodeChunk> chunks) {
  TypeNodeList list;
  list.form_ = Form::Chunked;
  list.chunks_ = chunks;
  return list;
}

namespace {
// A null chunk counts as empty, so size and iteration can pass over it without dereferencing it.
std::uint64_t chunk_size(const NodeChunk& chunk) { return chunk ? chunk->size() : 0; }
}  // namespace

std::uint64_t TypeNodeList::size() const {
  switch (form_) {
    case Form::Flat:
      return flat_.size();
    case Form::Mapped:
      return mapped_.size() / 4;
    case Form::Chunked: {
      std::uint64_t total = 0;
      for (const auto& chunk : chunks_) total += chunk_size(chunk);
      return total;
    }
  }
  return 0;
}

TypeNodeList::Iterator TypeNodeList::begin() const {
  Iterator it;
  // The iterator points back at this list object, which must therefore stay alive and in place
  // while iterating.
  it.list_ = this;
  it.skip_empty_chunks();
  return it;
}

// Keeps the rule that a chunked iterator rests on a real element or past the last chunk. Both
// `begin` and `++` call it, so `*` can index without checks. With chunk sizes 2, 0, 1, stepping
// past the second element goes from chunk 0 to chunk 2, position 0.
void TypeNodeList::Iterator::skip_empty_chunks() {
  if (list_->form_ != Form::Chunked) return;
  while (chunk_ < list_->chunks_.size() && position_ >= chunk_size(list_->chunks_[chunk_])) {
    ++chunk_;
    position_ = 0;
  }
}

std::uint32_t TypeNodeList::Iterator::operator*() const {
  switch (list_->form_) {
    case Form::Flat:
      return list_->flat_[position_];
    case Form::Mapped:
      return disk::load_u32_le(list_->mapped_, position_ * 4);
    case Form::Chunked:
      return (*list_->chunks_[chunk_])[position_];
  }
  return 0;
}

TypeNodeList::Iterator& TypeNodeList::Iterator::operator++() {
  ++position_;
  skip_empty_chunks();
  return *this;
}

std::uint64_t TypeNodeList::Iterator::remaining() const {
  switch (list_->form_) {
    case Form::Flat:
      return list_->flat_.size() - position_;
    case Form::Mapped:
      return list_->mapped_.size() / 4 - position_;
    case Form::Chunked: {
      std::uint64_t left = 0;
      for (std::size_t c = chunk_; c < list_->chunks_.size(); ++c) {
        left += chunk_size(list_->chunks_[c]);
      }
      // The sum counts the current chunk in full, so the elements already passed in it are taken
      // off: sizes 3 and 2 at chunk 0, position 1 leave 5 - 1 = 4. The end comparison uses this
      // count, so each test walks the remaining chunks.
      return left > position_ ? left - position_ : 0;
    }
  }
  return 0;
}

TypeIndex type_index_over_mapped(disk::MappedTypeIndex mapped) {
  TypeIndex index;
  // Copies of the index share this one immutable table.
  index.mapped = std::make_shared<const disk::MappedTypeIndex>(std::move(mapped));
  return index;
}

bool type_index_contains(const TypeIndex& index, std::string_view name) {
  // Live is checked before removed, so a type built again after its removal is found even if its
  // name is still in `removed`.
  if (index.live.find(name) != index.live.end()) return true;
  if (index.removed.find(name) != index.removed.end()) return false;
  return index.mapped && index.mapped->by_name.find(name) != index.mapped->by_name.end();
}

std::optional<TypeNodeList> type_index_lookup(const TypeIndex& index, std::string_view name) {
  if (const auto it = index.live.find(name); it != index.live.end()) {
    const auto& chunks = it->second;
    // A single chunk is contiguous and can be served as a flat slice. A live type with no chunks
    // or a null one gives an empty list, not none, so it still differs from an unknown type.
    if (chunks.size() == 1) {
      return chunks[0] ? TypeNodeList::flat(*chunks[0]) : TypeNodeList::flat({});
    }
    return TypeNodeList::chunked(chunks);
  }
  if (index.removed.find(name) != index.removed.end()) return std::nullopt;
  if (index.mapped) {
    if (auto bytes = disk::mapped_type_lookup(*index.mapped, name)) {
      return TypeNodeList::mapped(*bytes);
    }
  }
  return std::nullopt;
}

bool node_list_contains(const TypeNodeList& list, std::uint32_t node) {
  switch (list.form_) {
    case TypeNodeList::Form::Flat:
      return std::binary_search(list.flat_.begin(), list.flat_.end(), node);
    case TypeNodeList::Form::Mapped: {
      std::size_t low = 0;
      std::size_t high = list.mapped_.size() / 4;
      // The candidates are the half-open range low to high, in elements, not bytes. For 2, 5, 9
      // and node 9, mid 1 reads 5, low becomes 2, and mid 2 finds it.
      while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const std::uint32_t value = disk::load_u32_le(list.mapped_, mid * 4);
        if (value == node) return true;
        if (value < node) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      return false;
    }
    case TypeNodeList::Form::Chunked:
      // Chunks are sorted each; a chunk whose range holds the node is searched.
      for (const NodeChunk& chunk : list.chunks_) {
        // The empty test must come before `front` and `back`. The scan goes on after a miss
        // because no order between chunks is assumed.
        if (!chunk || chunk->empty() || node < chunk->front() || node > chunk->back()) continue;
        if (std::binary_search(chunk->begin(), chunk->end(), node)) return true;
      }
      return false;
  }
  return false;
}

void node_list_copy_to(const TypeNodeList& list, std::uint32_t* out) {
  switch (list.form_) {
    case TypeNodeList::Form::Flat:
      std::copy(list.flat_.begin(), list.flat_.end(), out);
      return;
    case TypeNodeList::Form::Mapped: {
      const std::size_t count = list.mapped_.size() / 4;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, list.mapped_.data(), count * 4);
      } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = disk::load_u32_le(list.mapped_, i * 4);
      }
      return;
    }
    case TypeNodeList::Form::Chunked:
      for (const NodeChunk& chunk : list.chunks_) {
        // `out` moves to the end of what was written, so the next chunk follows without a gap.
        if (chunk) out = std::copy(chunk->begin(), chunk->end(), out);
      }
      return;
  }
}

std::vector<std::uint32_t> node_list_to_vec(const TypeNodeList& list) {
  // The vector gets its full size first, because the copy writes through a raw pointer and cannot
  // grow it.
  std::vector<std::uint32_t> out(list.size());
  node_list_copy_to(list, out.data());
  return out;
}

std::vector<std::string_view> collect_node_type_names(const TypeIndex& index) {
  std::vector<std::string_view> names;
  // These views point into the table's own keys, so they are valid only while those entries
  // remain.
  for (const auto& [name, _] : index.live) names.push_back(name);
  if (index.mapped) {
    for (const auto& [name, _] : index.mapped->by_name) names.push_back(name);
  }
  return names;
}

}  // namespace tarnel::engine

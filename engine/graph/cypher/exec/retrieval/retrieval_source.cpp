/*
 * Gives a node list in three storage forms one set of positions, and turns a position into a row.
 * The type index's entry for a name becomes a borrowed list, which a source wraps; a retrieval
 * asks for its length, then for rows at chosen positions. The accessors switch on the form, and
 * `at` and `position_of` must count positions the same way, as one undoes the other. The lookup by
 * node needs strictly rising lists, while the lookup by position works for any order.
 */
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/graph/storage/disk/read_only_mapping.h"
#include "engine/graph/storage/disk/type_index_file.h"

namespace tarnel::engine::cypher {
namespace {

// A null chunk counts as empty, so `size` and `at` never dereference it.
std::uint64_t chunk_count(const NodeChunk& chunk) { return chunk ? chunk->size() : 0; }

}  // namespace

PopulationNodes PopulationNodes::flat(std::span<const std::uint32_t> nodes,
                                      std::shared_ptr<const void> owner) {
  PopulationNodes list;
  list.form_ = TypeNodeList::Form::Flat;
  list.flat_ = nodes;
  list.owner_ = std::move(owner);
  return list;
}

PopulationNodes PopulationNodes::mapped(std::span<const std::byte> bytes,
                                        std::shared_ptr<const void> owner) {
  PopulationNodes list;
  list.form_ = TypeNodeList::Form::Mapped;
  // Cuts the payload to whole entries: 10 bytes keep 8, which is two nodes, so the divisions by 4
  // elsewhere are exact.
  list.mapped_ = bytes.first(bytes.size() - bytes.size() % 4);
  list.owner_ = std::move(owner);
  return list;
}

PopulationNodes PopulationNodes::chunked(std::span<const NodeChunk> chunks) {
  PopulationNodes list;
  list.form_ = TypeNodeList::Form::Chunked;
  list.chunks_ = chunks;
  return list;
}

std::uint64_t PopulationNodes::size() const {
  switch (form_) {
    case TypeNodeList::Form::Flat:
      return flat_.size();
    case TypeNodeList::Form::Mapped:
      return mapped_.size() / 4;
    case TypeNodeList::Form::Chunked: {
      std::uint64_t total = 0;
      for (const NodeChunk& chunk : chunks_) total += chunk_count(chunk);
      return total;
    }
  }
  return 0;
}

std::optional<std::uint32_t> PopulationNodes::at(std::uint64_t position) const {
  switch (form_) {
    case TypeNodeList::Form::Flat:
      if (position >= flat_.size()) return std::nullopt;
      return flat_[position];
    case TypeNodeList::Form::Mapped:
      // The whole u32 must lie inside the payload.
      if (position >= mapped_.size() / 4) return std::nullopt;
      return disk::load_u32_le(mapped_, position * 4);
    case TypeNodeList::Form::Chunked:
      for (const NodeChunk& chunk : chunks_) {
        // Walks the chunks with `position` made relative to each: for chunks of 3 and 4 nodes,
        // position 5 skips 3 and reads index 2 of the second.
        const std::uint64_t count = chunk_count(chunk);
        if (position < count) return (*chunk)[position];
        position -= count;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<PopulationNodes::Identity> PopulationNodes::identity() const {
  Identity identity;
  switch (form_) {
    case TypeNodeList::Form::Flat:
    case TypeNodeList::Form::Mapped:
      // Without a holder there is nothing to pin, so a reused address could pass for the old list;
      // such a list gets no name.
      if (owner_ == nullptr) return std::nullopt;
      // The owner's address names the storage too: a flat list's chunk could hand out another
      // slice of itself, so the slice's own start is part of the name.
      identity.storage = {owner_.get(), form_ == TypeNodeList::Form::Flat
                                            ? static_cast<const void*>(flat_.data())
                                            : static_cast<const void*>(mapped_.data())};
      identity.pins.push_back(owner_);
      return identity;
    case TypeNodeList::Form::Chunked:
      identity.storage.reserve(chunks_.size());
      identity.pins.reserve(chunks_.size());
      for (const NodeChunk& chunk : chunks_) {
        // A null chunk still adds its null address, so `storage` keeps one entry per chunk while
        // `pins` may be shorter.
        identity.storage.push_back(chunk.get());
        if (chunk) identity.pins.push_back(chunk);
      }
      // A run of only empty chunks has nothing to pin; its name is its (null) addresses alone,
      // which no storage can take over.
      return identity;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> PopulationNodes::position_of(std::uint32_t node) const {
  const auto in_slice =
      [node](std::span<const std::uint32_t> nodes) -> std::optional<std::uint64_t> {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), node);
    if (at == nodes.end() || *at != node) return std::nullopt;
    return static_cast<std::uint64_t>(at - nodes.begin());
  };
  switch (form_) {
    case TypeNodeList::Form::Flat:
      return in_slice(flat_);
    case TypeNodeList::Form::Mapped: {
      std::uint64_t low = 0;
      std::uint64_t high = mapped_.size() / 4;
      while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        // Same lower-bound search as `in_slice`, written out because the entries are decoded from
        // bytes on each probe.
        if (disk::load_u32_le(mapped_, mid * 4) < node) {
          low = mid + 1;
        } else {
          high = mid;
        }
      }
      // `low` equals the count when all nodes are smaller, so the bound is tested before the load.
      if (low < mapped_.size() / 4 && disk::load_u32_le(mapped_, low * 4) == node) return low;
      return std::nullopt;
    }
    case TypeNodeList::Form::Chunked: {
      std::uint64_t before = 0;
      for (const NodeChunk& chunk : chunks_) {
        if (!chunk || chunk->empty()) continue;
        // The first chunk whose last node is not below `node` is the one that can hold it. With
        // chunks [2, 5] and [9, 12], node 9 passes the first, finds index 0 in the second and
        // answers 2; node 7 stops at the second and is absent.
        if (node <= chunk->back()) {
          const std::optional<std::uint64_t> at = in_slice(*chunk);
          if (!at) return std::nullopt;
          return before + *at;
        }
        before += chunk->size();
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

TypeNodeList PopulationNodes::list() const {
  switch (form_) {
    case TypeNodeList::Form::Flat:
      break;
    case TypeNodeList::Form::Mapped:
      return TypeNodeList::mapped(mapped_);
    case TypeNodeList::Form::Chunked:
      return TypeNodeList::chunked(chunks_);
  }
  return TypeNodeList::flat(flat_);
}

std::optional<PopulationNodes> population_nodes_of_type(const TypeIndex& index,
                                                        std::string_view type_name) {
  // The same precedence as the type index's own lookup: live lists, then removals, then the file.
  if (const auto it = index.live.find(type_name); it != index.live.end()) {
    const std::vector<NodeChunk>& chunks = it->second;
    if (chunks.size() == 1) {
      // A single chunk is served flat and owned by its chunk, which skips the chunk walk; a null
      // one becomes an empty list with no owner, hence no identity.
      return chunks[0] ? PopulationNodes::flat(*chunks[0], chunks[0]) : PopulationNodes::flat({});
    }
    return PopulationNodes::chunked(chunks);
  }
  // The removal has to be seen before the file, or the file's old entry would bring the type back.
  if (index.removed.find(type_name) != index.removed.end()) return std::nullopt;
  if (index.mapped) {
    if (auto bytes = disk::mapped_type_lookup(*index.mapped, type_name)) {
      return PopulationNodes::mapped(*bytes, index.mapped);
    }
  }
  return std::nullopt;
}

std::uint64_t population_len(const RetrievalSource& source) {
  if (const auto* rows = source.as_rows()) return rows->rows.size();
  return source.as_population()->nodes.size();
}

Result<RetrievalRow, EngineError> retrieval_row_at(const RetrievalSource& source,
                                                   std::uint64_t position) {
  const auto outside = [] {
    return std::unexpected(EngineError::internal("validated retrieval position", "retrieval"));
  };
  if (const auto* rows = source.as_rows()) {
    if (position >= rows->rows.size()) return outside();
    return RetrievalRow::borrowed(rows->rows[position]);
  }
  const RetrievalSource::Population& population = *source.as_population();
  const std::optional<std::uint32_t> node = population.nodes.at(position);
  // `at` does the bounds check for a population, so there is no separate comparison with the size.
  if (!node) return outside();
  ResultRow row;
  bindings_insert_node(row.node_bindings, population.variable, *node);
  return RetrievalRow::owned(std::move(row));
}

}  // namespace tarnel::engine::cypher

#pragma once
// The type index of a graph: which nodes have a given node type.
//
// Three sources combine: node lists held in memory for types built or changed in this process
// (`live`, each list a run of shared chunks), the names of types removed in this process
// (`removed`, which hide the file's entry) and the checked type_indices.bin of a disk-graph
// directory (`mapped`), whose payloads are handed out in place. A lookup returns a `TypeNodeList`
// that borrows from the index: it must not outlive it nor be held across a change of it.
//
// Thread safety: lookups only read and may run concurrently; writers hold the graph exclusively.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/graph/storage/disk/type_index_file.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine {

using NodeChunk = std::shared_ptr<const std::vector<std::uint32_t>>;

// A borrowed node list of one type: a flat in-memory slice, a mapped little-endian u32 payload or
// a run of chunks. Iteration yields the node indexes in order and knows exactly how many are left.
class TypeNodeList {
 public:
  enum class Form { Flat, Mapped, Chunked };

  static TypeNodeList flat(std::span<const std::uint32_t> nodes);
  // Requires bytes.size() to be a multiple of 4.
  static TypeNodeList mapped(std::span<const std::byte> bytes);
  static TypeNodeList chunked(std::span<const NodeChunk> chunks);

  [[nodiscard]] Form form() const { return form_; }
  // The number of node indexes (the sum over the chunks for a chunked list).
  [[nodiscard]] std::uint64_t size() const;

  class Iterator {
   public:
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    std::uint32_t operator*() const;
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(std::default_sentinel_t) const { return remaining() == 0; }
    // The exact number of indexes not yet yielded.
    [[nodiscard]] std::uint64_t remaining() const;

   private:
    friend class TypeNodeList;
    void skip_empty_chunks();
    const TypeNodeList* list_ = nullptr;
    std::size_t chunk_ = 0;       // chunked form: current chunk
    std::uint64_t position_ = 0;  // element within the slice or the current chunk
  };

  [[nodiscard]] Iterator begin() const;
  [[nodiscard]] std::default_sentinel_t end() const { return {}; }

 private:
  friend bool node_list_contains(const TypeNodeList& list, std::uint32_t node);
  friend void node_list_copy_to(const TypeNodeList& list, std::uint32_t* out);
  Form form_ = Form::Flat;
  std::span<const std::uint32_t> flat_;
  std::span<const std::byte> mapped_;
  std::span<const NodeChunk> chunks_;
};

struct TypeIndex {
  std::unordered_map<std::string, std::vector<NodeChunk>, StringHash, std::equal_to<>> live;
  std::unordered_set<std::string, StringHash, std::equal_to<>> removed;
  std::shared_ptr<const disk::MappedTypeIndex> mapped;
};

// The type index of a graph opened with a type_indices.bin: nothing live, nothing removed.
[[nodiscard]] TypeIndex type_index_over_mapped(disk::MappedTypeIndex mapped);

[[nodiscard]] bool type_index_contains(const TypeIndex& index, std::string_view name);
[[nodiscard]] std::optional<TypeNodeList> type_index_lookup(const TypeIndex& index,
                                                            std::string_view name);
// Whether the node is in the list, by binary search: each form (and each chunk) is sorted.
[[nodiscard]] bool node_list_contains(const TypeNodeList& list, std::uint32_t node);
// Writes the list's node indexes in order to `out`, which has room for `list.size()` of them: a
// copy of each slice or chunk, where the iterator would take a call per node.
void node_list_copy_to(const TypeNodeList& list, std::uint32_t* out);
// A new vector holding the list's node indexes in order.
[[nodiscard]] std::vector<std::uint32_t> node_list_to_vec(const TypeNodeList& list);
// The names of the live table followed by those of the mapped directory; a name may repeat.
[[nodiscard]] std::vector<std::string_view> collect_node_type_names(const TypeIndex& index);

}  // namespace tarnel::engine

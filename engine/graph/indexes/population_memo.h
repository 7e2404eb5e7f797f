#pragma once
// What a search index last learnt about one node population: whether the population, as the type
// index listed it, is exactly what the index covers (an embedding store's key nodes in slot order,
// a text index's documents in node order). Checking that walks every node, so a retrieval asks
// the memo first and walks only when the population, the graph or the index changed since.
//
// A key names the population by the addresses of its list's storage and its length, together with
// the graph's identity and the index's own state. Those addresses are only a name while the
// storage lives: the memo holds a weak pin on each, and an entry whose pins have expired (storage
// freed, so its addresses may be reused) answers nothing. One entry is kept, the latest.
//
// A memo is a cache beside the index: remembering and forgetting leave the index as it was, so
// they are const and may be called through a shared, read-only index.
//
// Thread safety: every member locks the memo's mutex; any thread may call them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tarnel::engine {

struct PopulationMemoKey {
  std::uint64_t graph_number = 0;
  std::uint64_t graph_generation = 0;
  // The covering index's own state (a store's key-node list, a text index's refresh count).
  std::uint64_t index_state = 0;
  std::uint64_t index_size = 0;
  const void* index_storage = nullptr;
  // The population: its length and the addresses of its storage, in list order.
  std::uint64_t population_size = 0;
  std::vector<const void*> population_storage;

  friend bool operator==(const PopulationMemoKey&, const PopulationMemoKey&) = default;
};

class PopulationMemo {
 public:
  // The remembered answer for `key`; none when another key is remembered, nothing is, or a pin
  // of the remembered key has expired.
  [[nodiscard]] std::optional<bool> find(const PopulationMemoKey& key) const;
  // Remembers `matches` for `key`, replacing the entry held; `pins` keep the key's storage named.
  void remember(PopulationMemoKey key, std::vector<std::weak_ptr<const void>> pins,
                bool matches) const;
  // Drops the entry held.
  void forget() const;

 private:
  mutable std::mutex mutex_;
  mutable std::optional<PopulationMemoKey> key_;         // guarded by mutex_
  mutable std::vector<std::weak_ptr<const void>> pins_;  // guarded by mutex_
  mutable bool matches_ = false;                         // guarded by mutex_
};

}  // namespace tarnel::engine

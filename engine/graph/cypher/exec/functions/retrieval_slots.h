#pragma once
// The run's caches of prepared retrieval calls, so that a call evaluated once per row
// (vector_score(), text_score()) prepares its query once per run.
//
// `RetrievalSlots` are four write-once slots, each keyed by the called function's name and the
// literal values of the call's arguments after the first. A lookup returns the first filled slot
// whose key matches; an insert fills the first empty slot, moving on when another thread fills it
// first, and hands the entry back to the caller (uncached) when all four are filled or the call
// has a non-literal argument. The text-score slot holds one prepared text query with its key.
//
// The prepared states belong to the retrieval code, which derives them from the two bases below.
//
// Thread safety: lookups read without locks; inserts race only through the slots' once-fill.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/write_once.h"

namespace tarnel::engine::cypher {

struct Expression;

struct PreparedRetrieval {
  virtual ~PreparedRetrieval() = default;
};
struct PreparedTextQuery {
  virtual ~PreparedTextQuery() = default;
};

struct RetrievalSlotEntry {
  std::string name;
  // None when an argument after the first is not literal-only: such an entry is never cached.
  std::optional<std::vector<Value>> literal_args;
  std::shared_ptr<const PreparedRetrieval> prepared;
};

inline constexpr std::size_t kRetrievalSlotCount = 4;
using RetrievalSlots = std::array<WriteOnce<RetrievalSlotEntry>, kRetrievalSlotCount>;

// The first filled slot for a call of `name` with these argument expressions, else nullptr.
[[nodiscard]] const RetrievalSlotEntry* retrieval_cache_lookup(const RetrievalSlots& slots,
                                                               std::string_view name,
                                                               std::span<const Expression> args);

// Offers `entry` to the cache: the cached entry, or nullptr when `entry` stays with the caller
// (to be used for this call only).
[[nodiscard]] const RetrievalSlotEntry* executor_slot_cache_get(RetrievalSlots& slots,
                                                                RetrievalSlotEntry& entry);

struct TextScoreEntry {
  std::string node_type;
  std::string property;
  std::string query_text;
  std::shared_ptr<const PreparedTextQuery> prepared;
};

using TextScoreSlot = WriteOnce<TextScoreEntry>;

// The slot's prepared query when its key is this one, else nullptr.
[[nodiscard]] const TextScoreEntry* text_score_lookup(const TextScoreSlot& slot,
                                                      std::string_view node_type,
                                                      std::string_view property,
                                                      std::string_view query_text);

}  // namespace tarnel::engine::cypher

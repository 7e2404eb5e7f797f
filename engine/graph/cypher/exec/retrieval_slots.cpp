/*
 * Finds and fills cached retrieval entries, keyed by the call's name and its literal arguments
 * after the first. Lookup returns the first slot whose key matches; filling offers the entry to
 * the empty slots in order and never evicts, so a full set yields null and the caller goes on
 * without a cached entry.
 */
#include "engine/graph/cypher/exec/retrieval_slots.h"

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/literal_call_args.h"

namespace tarnel::engine::cypher {
namespace {

bool key_matches(const RetrievalSlotEntry& entry, std::string_view name,
                 std::span<const Expression> args) {
  if (entry.name != name || !entry.literal_args || args.empty()) return false;
  const std::vector<Value>& stored = *entry.literal_args;
  // The stored values leave out the call's first argument, so a call of three arguments needs two
  // stored values, and stored[0] is compared with args[1].
  if (stored.size() != args.size() - 1) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!value_equals_literal(stored[i], args[i + 1])) return false;
  }
  return true;
}

}  // namespace

const RetrievalSlotEntry* retrieval_cache_lookup(const RetrievalSlots& slots, std::string_view name,
                                                 std::span<const Expression> args) {
  for (const auto& slot : slots) {
    const RetrievalSlotEntry* entry = slot.get();
    if (entry != nullptr && key_matches(*entry, name, args)) return entry;
  }
  return nullptr;
}

const RetrievalSlotEntry* executor_slot_cache_get(RetrievalSlots& slots,
                                                  RetrievalSlotEntry& entry) {
  if (!entry.literal_args) return nullptr;
  for (auto& slot : slots) {
    if (slot.get() != nullptr) continue;
    // A null from `try_fill` moves on to the next slot.
    if (const RetrievalSlotEntry* cached = slot.try_fill(entry)) return cached;
  }
  return nullptr;
}

const TextScoreEntry* text_score_lookup(const TextScoreSlot& slot, std::string_view node_type,
                                        std::string_view property, std::string_view query_text) {
  const TextScoreEntry* entry = slot.get();
  if (entry == nullptr || entry->node_type != node_type || entry->property != property ||
      entry->query_text != query_text) {
    return nullptr;
  }
  return entry;
}

}  // namespace tarnel::engine::cypher

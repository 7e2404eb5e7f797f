/*
 * Stores prepared retrieval calls in write-once slots and finds them again by comparing their keys
 * with a call's argument expressions. An offer goes through has_key and then fill, which either
 * publishes the entry or leaves it with the caller; a lookup reads the slots in order and returns
 * the first match. The vector slots and the single text slot share the same key matching and the
 * same fill routine.
 */
#include "engine/graph/cypher/exec/functions/retrieval_slots.h"

#include <memory>
#include <utility>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/retrieval_key.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kJustFilledText[] = "internal error: this thread just filled the slot";

// The cast yields nullptr both for a null pointer and for a prepared state that was not built with
// a key, so callers test only the result.
const RetrievalKey* key_of(const PreparedRetrieval* prepared) {
  return dynamic_cast<const KeyedRetrieval*>(prepared);
}

const RetrievalKey* key_of(const PreparedTextQuery* prepared) {
  return dynamic_cast<const KeyedTextQuery*>(prepared);
}

// Whether the entry's prepared state carries a key, so that the entry may be cached.
template <class Prepared>
bool has_key(const std::shared_ptr<const Prepared>& prepared) {
  const RetrievalKey* key = key_of(prepared.get());
  return key != nullptr && key->literal_forms.has_value();
}

// Fills `slot` with `entry` when it is empty. The slot's entry when this call filled it; nullptr
// when another thread filled it first (`entry` untouched).
template <class Entry>
Result<const Entry*, EngineError> fill(WriteOnce<Entry>& slot, Entry& entry) {
  if (slot.get() != nullptr) return nullptr;
  // A second reference is kept because filling the slot may take the entry's own; it is put back
  // if the read-back below fails, so that the caller can still run its call.
  auto prepared = entry.prepared;
  const Entry* filled = slot.try_fill(entry);
  if (filled == nullptr) return nullptr;
  if (slot.get() != filled) {
    entry.prepared = std::move(prepared);
    return std::unexpected(EngineError::execution(kJustFilledText));
  }
  return filled;
}

}  // namespace

bool retrieval_key_matches(const RetrievalKey& key, std::span<const Expression> args) {
  // Forms start at the second argument, so forms[i] is compared with args[i + 1]: a call with
  // three arguments needs exactly two forms.
  if (!key.literal_forms || args.empty()) return false;
  const std::vector<LiteralValue>& forms = *key.literal_forms;
  if (forms.size() != args.size() - 1) return false;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (!value_equals_literal(forms[i], args[i + 1])) return false;
  }
  return true;
}

const RetrievalSlotEntry* retrieval_cache_lookup(const RetrievalSlots& slots, std::string_view name,
                                                 std::span<const Expression> args) {
  for (const auto& slot : slots) {
    const RetrievalSlotEntry* entry = slot.get();
    // The cheap tests on emptiness, name and the key flag run before the cast and the comparison
    // of forms.
    if (entry == nullptr || entry->name != name || !entry->literal_args) continue;
    const RetrievalKey* key = key_of(entry->prepared.get());
    if (key != nullptr && retrieval_key_matches(*key, args)) return entry;
  }
  return nullptr;
}

Result<const RetrievalSlotEntry*, EngineError> executor_slot_cache_offer(
    RetrievalSlots& slots, RetrievalSlotEntry& entry) {
  if (!entry.literal_args || !has_key(entry.prepared)) return nullptr;
  for (auto& slot : slots) {
    // A null result means this slot was taken, so the loop tries the next one; an error ends the
    // offer at once. Keys are not compared here, so finding an existing entry is the job of a
    // lookup made beforehand.
    TARNEL_TRY(const RetrievalSlotEntry* cached, fill(slot, entry));
    if (cached != nullptr) return cached;
  }
  return nullptr;
}

const RetrievalSlotEntry* executor_slot_cache_get(RetrievalSlots& slots,
                                                  RetrievalSlotEntry& entry) {
  auto cached = executor_slot_cache_offer(slots, entry);
  // An error from the offer is reduced to nullptr, which tells the caller to use its own entry for
  // this call.
  return cached ? *cached : nullptr;
}

const TextScoreEntry* text_score_lookup(const TextScoreSlot& slot, std::string_view node_type,
                                        std::string_view property, std::string_view query_text) {
  // This lookup compares the three stored strings, whereas bm25_slot_lookup compares the type name
  // and the key's literal forms.
  const TextScoreEntry* entry = slot.get();
  if (entry == nullptr || entry->node_type != node_type || entry->property != property ||
      entry->query_text != query_text) {
    return nullptr;
  }
  return entry;
}

const TextScoreEntry* bm25_slot_lookup(const TextScoreSlot& slot, std::string_view type_name,
                                       std::span<const Expression> args) {
  const TextScoreEntry* entry = slot.get();
  if (entry == nullptr || entry->node_type != type_name) return nullptr;
  const RetrievalKey* key = key_of(entry->prepared.get());
  return key != nullptr && retrieval_key_matches(*key, args) ? entry : nullptr;
}

Result<const TextScoreEntry*, EngineError> bm25_slot_offer(TextScoreSlot& slot,
                                                           TextScoreEntry& entry) {
  if (!has_key(entry.prepared)) return nullptr;
  return fill(slot, entry);
}

}  // namespace tarnel::engine::cypher

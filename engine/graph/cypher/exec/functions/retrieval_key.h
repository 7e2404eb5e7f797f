#pragma once
// The key under which a run caches a prepared retrieval call, and the slot operations that use it.
//
// A prepared call is cached under the name of the node type it was prepared for and the literal
// forms (literal_call_args.h) of the call's arguments after the first: values, lists and maps
// written in the query, and query parameters by name. So vector_score(n, 'emb', $a) and
// vector_score(n, 'emb', $b) are two keys even when $a and $b hold the same vector, a parameter
// argument caches like a literal one, and a call whose query depends on the row (n.vec) has no
// key and is prepared for every row. Nodes of two types never share a prepared call: each type
// has its own store.
//
// The key lives in two places: the slot entry's `name` holds the node type name and the prepared
// state holds the forms (its `RetrievalKey` base). An entry's `literal_args` only says whether the
// call has a key at all (present, empty); an entry whose prepared state carries no forms is never
// cached and never matches.
//
// Slots are filled once each and never replaced: the first four keys of a run keep the four
// vector slots (text_bm25 keeps one), first filler wins, and any later call of another key is
// prepared for every call. Nothing crosses runs: the slots live in the run's executor.
//
// Thread safety: lookups read filled slots without a lock; offers race only through each slot's
// once-fill, and a thread that loses keeps its entry for its own call.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/functions/literal_call_args.h"
#include "engine/graph/cypher/exec/functions/retrieval_slots.h"

namespace tarnel::engine::cypher {

struct RetrievalKey {
  // The forms of the call's arguments after the first; none when one of them has no form.
  std::optional<std::vector<LiteralValue>> literal_forms;
};

// The prepared state of a vector-slot entry, with its key.
struct KeyedRetrieval : PreparedRetrieval, RetrievalKey {};

// The prepared state of a text-slot entry, with its key.
struct KeyedTextQuery : PreparedTextQuery, RetrievalKey {};

// Whether a call with these argument expressions (the first included) has `key`.
[[nodiscard]] bool retrieval_key_matches(const RetrievalKey& key, std::span<const Expression> args);

// Offers `entry` to the first empty vector slot. The cached entry; nullptr when `entry` stays
// with the caller (no key, or every slot filled); or the internal error "this thread just filled
// the slot" when a slot this call filled does not read back as filled (the entry's prepared state
// is then back with the caller).
[[nodiscard]] Result<const RetrievalSlotEntry*, EngineError> executor_slot_cache_offer(
    RetrievalSlots& slots, RetrievalSlotEntry& entry);

// text_bm25's slot: its entry when it was prepared for `type_name` under the key of these
// argument expressions, else nullptr.
[[nodiscard]] const TextScoreEntry* bm25_slot_lookup(const TextScoreSlot& slot,
                                                     std::string_view type_name,
                                                     std::span<const Expression> args);

// Offers `entry` to text_bm25's slot, as `executor_slot_cache_offer` does for one slot.
[[nodiscard]] Result<const TextScoreEntry*, EngineError> bm25_slot_offer(TextScoreSlot& slot,
                                                                         TextScoreEntry& entry);

}  // namespace tarnel::engine::cypher

#pragma once
// The inverted full-text index over one string property of one node type.
//
// The core holds two views of the same (node slot, term, frequency) triples: per term id its
// postings, ascending by slot, and per indexed slot its document, the (term id, frequency) pairs
// ascending by term id with the document's length (its token count). Term ids are dense: a live id
// has a name that the dictionary maps back to it and a non-empty posting list; a freed id has no
// name, an empty posting list and sits on the free list, to be reused. A document the index knows
// always has a forward entry, even when its text held no token (no terms, length 0). The total
// length is the sum of all document lengths.
//
// `text_index_validate` checks all of that and reports the first disagreement as a text; an index
// read from a file is installed only when it reports nothing.
//
// Thread safety: `lock` guards `core` (exclusive to change it, shared to read it). The pending
// state has its own mutex; the staleness tests read its count and watermark and the refresh
// limit without any lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/indexes/index_pending.h"
#include "engine/graph/indexes/population_memo.h"
#include "engine/graph/storage/seeded_hash.h"

namespace tarnel::engine {

struct TextPosting {
  std::uint32_t slot = 0;
  std::uint32_t tf = 0;
  friend bool operator==(const TextPosting&, const TextPosting&) = default;
};

struct TextTermFrequency {
  std::uint32_t term = 0;
  std::uint32_t tf = 0;
  friend bool operator==(const TextTermFrequency&, const TextTermFrequency&) = default;
};

struct TextDocument {
  std::vector<TextTermFrequency> terms;  // ascending by term id
  std::uint32_t length = 0;
  // The frequency of `term` in the document, 0 when it does not occur.
  std::uint32_t tf(std::uint32_t term) const;
  friend bool operator==(const TextDocument&, const TextDocument&) = default;
};

struct TextIndexCore {
  // Term id → its name; null for a freed id. Shared with the dictionary's key.
  std::vector<std::shared_ptr<const std::string>> term_names;
  // Term id → postings, ascending by slot.
  std::vector<std::vector<TextPosting>> postings;
  // Freed term ids; the last one is reused first.
  std::vector<std::uint32_t> free_ids;
  // Term text → term id. Keys view the strings held by `term_names`.
  std::unordered_map<std::string_view, std::uint32_t> dictionary;
  // Node slot → document.
  U32Map<TextDocument> forward;
  std::uint64_t total_length = 0;
};

struct TextIndex {
  std::string property;
  mutable std::shared_mutex lock;
  TextIndexCore core;  // guarded by lock
  // Raised once by every refresh that did work; readers that cached an analysed query compare it.
  std::atomic<std::uint64_t> refresh_counter{0};
  // Whether the node population a retrieval last met is exactly the documents of `core`; keyed
  // with `refresh_counter`, so a refresh that did work makes it answer nothing.
  PopulationMemo population_memo;
  // The slots waiting to be indexed again and the node-slot bound the index has seen.
  std::shared_ptr<IndexPending> pending = std::make_shared<IndexPending>();
  // The most unindexed documents a query may bring into the index by itself.
  std::atomic<std::uint64_t> auto_refresh_limit{0};
  // Nodes of the type that had no indexable text at the last full rebuild.
  std::uint64_t untexted_count = 0;
  // A text and a number stored beside the index in a graph file; kept as read.
  std::string stored_text;
  std::uint64_t stored_value = 0;
};

// A graph's text indexes, keyed by (node type name, property name).
using TextIndexMap = std::map<std::pair<std::string, std::string>, std::shared_ptr<TextIndex>>;

// Nothing when the core is consistent; otherwise the text of the first problem found, checking
// documents, then the total length, then live terms in ascending id order, then the counts, then
// the free list and the id space.
[[nodiscard]] Status<std::string> text_index_validate(const TextIndexCore& core);

}  // namespace tarnel::engine

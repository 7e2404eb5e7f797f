#pragma once
// Okapi BM25 over a text index core (text_index.h), with k1 = 1.2 and b = 0.75.
//
// A query is analysed once against the core: its known terms, each once, in the order of first
// occurrence, with idf = ln((N - df + 0.5) / (df + 0.5) + 1), N the number of documents and df
// the number of postings of the term. A document scores the sum over the query terms it holds of
// tf × (k1 + 1) × idf / (K + tf), K = k1 × (1 - b + b × dl / avgdl).
//
// Thread safety: every operation only reads the core; the caller holds the index lock shared for
// the whole call, and an analysed query is valid only while the index's refresh counter stays.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine {

struct TextQueryTerm {
  double idf = 0;
  std::uint32_t term = 0;
  friend bool operator==(const TextQueryTerm&, const TextQueryTerm&) = default;
};

struct TextHit {
  double score = 0;
  std::uint32_t slot = 0;
  friend bool operator==(const TextHit&, const TextHit&) = default;
};

// The query's terms that the core knows, first occurrence first, each once. Never fails.
[[nodiscard]] std::vector<TextQueryTerm> text_query_terms(const TextIndexCore& core,
                                                          std::string_view query);

// The BM25 score of the document of `slot`; 0 when the core has no documents, the slot has none,
// or every document has length 0.
[[nodiscard]] double bm25_score_document(const TextIndexCore& core, std::uint32_t slot,
                                         std::span<const TextQueryTerm> query);

// The best `k` documents that hold some query term, by score descending, equal scores by slot
// ascending; only those documents are scored.
[[nodiscard]] std::vector<TextHit> bm25_score_postings(const TextIndexCore& core,
                                                       std::span<const TextQueryTerm> query,
                                                       std::uint64_t k);

}  // namespace tarnel::engine

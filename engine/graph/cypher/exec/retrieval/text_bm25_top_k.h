#pragma once
// The best documents of a text index for a query, read from the postings of the query's terms
// alone: only documents that hold some query term are scored, and at most `limit` of them kept.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/indexes/bm25.h"
#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine::cypher {

struct TextCandidate {
  std::uint32_t node = 0;
  double score = 0;
  friend bool operator==(const TextCandidate&, const TextCandidate&) = default;
};

// Up to `limit` candidates by BM25 score descending, equal scores by ascending node index; none
// when `limit` is 0 or `terms` is empty. Requires: the caller holds `index.lock` shared, and
// `terms` were analysed against the index at its current refresh counter.
[[nodiscard]] std::vector<TextCandidate> bm25_top_candidates(const TextIndex& index,
                                                             std::span<const TextQueryTerm> terms,
                                                             std::uint64_t limit);

}  // namespace tarnel::engine::cypher

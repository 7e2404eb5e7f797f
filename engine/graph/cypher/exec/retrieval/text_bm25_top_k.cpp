#include "engine/graph/cypher/exec/retrieval/text_bm25_top_k.h"

namespace tarnel::engine::cypher {

std::vector<TextCandidate> bm25_top_candidates(const TextIndex& index,
                                               std::span<const TextQueryTerm> terms,
                                               std::uint64_t limit) {
  // The postings scorer already orders its hits the way retrieval serves them.
  const std::vector<TextHit> hits = bm25_score_postings(index.core, terms, limit);
  std::vector<TextCandidate> candidates;
  candidates.reserve(hits.size());
  for (const TextHit& hit : hits) candidates.push_back({hit.slot, hit.score});
  return candidates;
}

}  // namespace tarnel::engine::cypher

/*
 * Ranks documents against a text query with the BM25 formula. text_query_terms turns the query
 * into known term ids with their inverse document frequencies, and bm25_score_document adds up the
 * weights of those terms for one slot. bm25_score_postings gathers the slots from the terms'
 * posting lists, scores each with that function and keeps the best k. Term ids index the postings
 * of the core they came from, so all steps must use the same index state.
 */
#include "engine/graph/indexes/bm25.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <queue>

#include "engine/graph/indexes/text_analyzer.h"

namespace tarnel::engine {
namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// Better hits first: higher score (in the total order of reals), then the lower slot.
bool better(const TextHit& a, const TextHit& b) {
  // A plain < on doubles gives no consistent order once a NaN appears, and the heap needs one. The
  // slot breaks ties, so equal scores rank the same way on every run.
  const std::strong_ordering by_score = std::strong_order(a.score, b.score);
  if (by_score != std::strong_ordering::equal) return by_score == std::strong_ordering::greater;
  return a.slot < b.slot;
}

}  // namespace

std::vector<TextQueryTerm> text_query_terms(const TextIndexCore& core, std::string_view query) {
  std::vector<TextQueryTerm> terms;
  const auto n = static_cast<double>(core.forward.size());
  std::size_t position = 0;
  while (const auto token = text_analyzer_tokens(query, position)) {
    const auto found = core.dictionary.find(token->text());
    // Words the index does not know are dropped, and a repeated word counts once, so the result
    // can be empty for a non-empty query.
    if (found == core.dictionary.end()) continue;
    const std::uint32_t id = found->second;
    if (std::any_of(terms.begin(), terms.end(),
                    [id](const TextQueryTerm& t) { return t.term == id; })) {
      continue;
    }
    const auto df = static_cast<double>(id < core.postings.size() ? core.postings[id].size() : 0);
    // With 10 documents and a term in 2 of them this is ln(8.5 / 2.5 + 1) = ln 4.4, about 1.48.
    // The added 1 keeps the logarithm above zero even for a term found in every document.
    terms.push_back({std::log((n - df + 0.5) / (df + 0.5) + 1.0), id});
  }
  return terms;
}

double bm25_score_document(const TextIndexCore& core, std::uint32_t slot,
                           std::span<const TextQueryTerm> query) {
  if (core.forward.empty()) return 0;
  const auto doc = core.forward.find(slot);
  if (doc == core.forward.end()) return 0;
  const double avgdl =
      static_cast<double>(core.total_length) / static_cast<double>(core.forward.size());
  // The average is zero when the indexed documents hold no tokens, and the division below needs it
  // positive.
  if (avgdl <= 0) return 0;
  const double dl = doc->second.length;
  // Documents longer than average get a larger big_k and so a lower score. At average length it is
  // 1.2, and a term occurring twice adds 4.4 / 3.2 = 1.375 times its idf; at double that length it
  // is 2.1 and the factor falls to about 1.07.
  const double big_k = (dl / avgdl * kB + (1.0 - kB)) * kK1;
  double sum = 0;
  for (const TextQueryTerm& q : query) {
    const std::uint32_t tf = doc->second.tf(q.term);
    if (tf == 0) continue;
    const double f = tf;
    sum += (f * (kK1 + 1.0) * q.idf) / (big_k + f);
  }
  return sum;
}

std::vector<TextHit> bm25_score_postings(const TextIndexCore& core,
                                         std::span<const TextQueryTerm> query, std::uint64_t k) {
  if (k == 0 || query.empty()) return {};
  std::vector<std::uint32_t> candidates;
  for (const TextQueryTerm& q : query) {
    if (q.term >= core.postings.size()) continue;
    for (const TextPosting& p : core.postings[q.term]) candidates.push_back(p.slot);
  }
  // A document matching several terms is in several posting lists. Sorting brings its copies
  // together so that unique leaves one, and it is scored and returned once.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  // The heap's top is the worst hit kept.
  std::vector<TextHit> storage;
  // Room for one more than k, because a hit is pushed before the worst one is popped.
  storage.reserve(std::min<std::uint64_t>(candidates.size(), k + 1));
  std::priority_queue<TextHit, std::vector<TextHit>, decltype(&better)> kept(better,
                                                                             std::move(storage));
  for (const std::uint32_t slot : candidates) {
    kept.push({bm25_score_document(core, slot, query), slot});
    // With k = 2 and scores 1, 3, 2 the third push makes three hits and the pop drops the 1.
    if (kept.size() > k) kept.pop();
  }
  std::vector<TextHit> hits;
  hits.reserve(kept.size());
  while (!kept.empty()) {
    hits.push_back(kept.top());
    kept.pop();
  }
  // The heap gives up its worst hit first, so the list is turned round to start with the best.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

}  // namespace tarnel::engine

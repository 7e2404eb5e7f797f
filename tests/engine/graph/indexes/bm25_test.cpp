/*
 * Checks BM25 ranking over a small text index, from the query text to the ordered hits.
 * text_query_terms turns a query into known term ids with their weights, and those terms go either
 * to bm25_score_postings, which returns the best k slots, or to bm25_score_document, which scores
 * one slot. The tests fix the numbers of a worked example, the order of ties, the cut at k and the
 * answers when there is nothing to score.
 */
#include "engine/graph/indexes/bm25.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/indexes/text_index_documents.h"

namespace tarnel::engine {
namespace bm25_tests {
namespace {

// Documents 1 «a b» and 2 «a»: N = 2, total length 3, avgdl 1.5.
TextIndexCore two_documents() {
  TextIndexCore core;
  // Term ids follow first appearance, so "a" becomes 0 and "b" becomes 1. The expected ids below
  // depend on this order of insertion.
  text_index_put_document(core, 1, "a b");
  text_index_put_document(core, 2, "a");
  return core;
}

TEST(Bm25, QueryTermsAreKnownTermsOnceInQueryOrder) {
  const TextIndexCore core = two_documents();
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::uint32_t> terms;
  };
  const std::vector<Case> cases{
      {"one term", "b", {1}},
      {"repeated word counts once", "a A a", {0}},
      {"order of first occurrence", "b unknown a b", {1, 0}},
      {"only unknown words", "zebra quagga", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> ids;
    for (const TextQueryTerm& t : text_query_terms(core, c.query)) ids.push_back(t.term);
    EXPECT_EQ(ids, c.terms);
  }
  const auto b = text_query_terms(core, "b");
  // The weight is ln(1 + (N - n + 0.5) / (n + 0.5)), where n documents hold the term. For "b", n =
  // 1 gives ln(1 + 1.5 / 1.5) = ln 2; for "a", n = 2 gives ln(1 + 0.5 / 2.5) = ln 1.2, still above
  // zero though every document has it.
  EXPECT_DOUBLE_EQ(b[0].idf, std::log(2.0));
  EXPECT_DOUBLE_EQ(text_query_terms(core, "a")[0].idf, std::log(1.2));
}

TEST(Bm25, ScoresTheWorkedExample) {
  const TextIndexCore core = two_documents();
  const auto b = text_query_terms(core, "b");
  const auto hits_b = bm25_score_postings(core, b, 10);
  ASSERT_EQ(hits_b.size(), 1u);
  EXPECT_EQ(hits_b[0].slot, 1u);
  // With k1 = 1.2 and b = 0.75, document 1 of length 2 has the length part 1.2 * (0.25 + 0.75 * 2
  // / 1.5) = 1.5. One occurrence then gives 2.2 / (1 + 1.5) = 0.88, and 0.88 * ln 2 = 0.609970.
  EXPECT_NEAR(hits_b[0].score, 0.609970, 1e-6);
  EXPECT_EQ(bm25_score_document(core, 2, b), 0.0);

  const auto a = text_query_terms(core, "a a");
  const auto hits_a = bm25_score_postings(core, a, 10);
  ASSERT_EQ(hits_a.size(), 2u);
  EXPECT_EQ(hits_a[0].slot, 2u);
  // The shorter document wins: its length part is 0.9, so the score is 2.2 / 1.9 * ln 1.2.
  EXPECT_NEAR(hits_a[0].score, 0.211109, 1e-6);
  EXPECT_EQ(hits_a[1].slot, 1u);
  EXPECT_NEAR(hits_a[1].score, 0.160443, 1e-6);
  // Equality is exact, so both scoring paths must do the same arithmetic in the same order.
  EXPECT_EQ(bm25_score_document(core, 1, a), hits_a[1].score);
}

// A k of zero, no terms, an unknown slot and an empty index all give an empty or zero answer. The
// empty index has no average length to divide by.
TEST(Bm25, EmptyAnswers) {
  const TextIndexCore core = two_documents();
  const auto a = text_query_terms(core, "a");
  EXPECT_TRUE(bm25_score_postings(core, a, 0).empty());
  EXPECT_TRUE(bm25_score_postings(core, {}, 5).empty());
  EXPECT_TRUE(bm25_score_postings(core, text_query_terms(core, "nothing here"), 5).empty());
  EXPECT_EQ(bm25_score_document(core, 99, a), 0.0);
  EXPECT_EQ(bm25_score_document(TextIndexCore{}, 1, a), 0.0);
}

TEST(Bm25, EqualScoresPutTheLowerSlotFirst) {
  TextIndexCore core;
  for (std::uint32_t slot : {8u, 3u, 5u}) text_index_put_document(core, slot, "same words");
  text_index_put_document(core, 1, "other");
  const auto q = text_query_terms(core, "words");
  const auto hits = bm25_score_postings(core, q, 10);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].slot, 3u);
  EXPECT_EQ(hits[1].slot, 5u);
  EXPECT_EQ(hits[2].slot, 8u);
  EXPECT_EQ(hits[0].score, hits[2].score);
  // The tie rule must also decide which hit survives the cut: slot 3 is kept, although slot 8 was
  // added first.
  const auto one = bm25_score_postings(core, q, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].slot, 3u);
}

TEST(Bm25, KeepsTheBestKOfManyCandidates) {
  TextIndexCore core;
  // Slot s holds «t» s times among padding, so a higher slot scores higher.
  for (std::uint32_t s = 1; s <= 30; ++s) {
    std::string text;
    for (std::uint32_t i = 0; i < s; ++i) text += "t ";
    for (std::uint32_t i = s; i < 30; ++i) text += "pad ";
    text_index_put_document(core, s, text);
  }
  const auto hits = bm25_score_postings(core, text_query_terms(core, "t"), 4);
  ASSERT_EQ(hits.size(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(hits[i].slot, 30 - i);
}

TEST(Bm25, DocumentsOfLengthZeroScoreZero) {
  TextIndexCore core;
  text_index_put_document(core, 1, "...");
  text_index_put_document(core, 2, "!!!");
  // Punctuation yields no words, so the average length is 0 and a plain length ratio would be 0 /
  // 0, a NaN. The term is made by hand because no query could find a known one in this index.
  EXPECT_EQ(bm25_score_document(core, 1, std::vector<TextQueryTerm>{{1.0, 0}}), 0.0);
}

}  // namespace
}  // namespace bm25_tests
}  // namespace tarnel::engine

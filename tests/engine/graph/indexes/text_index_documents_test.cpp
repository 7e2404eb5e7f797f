/*
 * Checks how documents enter and leave a text index core. Putting a document interns its terms,
 * records it in the forward view by slot and adds postings by term id; removing it undoes this and
 * retires terms that no document holds any more. Several tests end with text_index_validate, which
 * confirms that both views still agree.
 */
#include "engine/graph/indexes/text_index_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/indexes/text_core_view.h"

namespace tarnel::engine {
namespace text_index_documents_tests {
namespace {

using text_test::document_texts;
using text_test::DocumentTexts;
using text_test::term_id;

TEST(TextIndexDocuments, AnalysisInternsTermsAndCountsThem) {
  TextIndexCore core;
  const AnalyzedText a = text_index_analyze_document(core, "b a B c a a");
  // The length counts every token, repeats included: b twice (B is lower-cased), a three times and
  // c once.
  EXPECT_EQ(a.length, 6u);
  // Interned in order of first occurrence: b 0, a 1, c 2; pairs ascending by id.
  EXPECT_EQ(a.terms, (std::vector<TextTermFrequency>{{0, 2}, {1, 3}, {2, 1}}));
  EXPECT_EQ(term_id(core, "b"), 0u);
  EXPECT_EQ(core.postings.size(), 3u);
  // Analysis alone changes the dictionary and makes room for the posting lists, but stores no
  // document.
  EXPECT_TRUE(core.forward.empty());
}

TEST(TextIndexDocuments, PutKeepsPostingsAscendingAndReplacesTheOldDocument) {
  TextIndexCore core;
  text_index_put_document(core, 9, "x y");
  text_index_put_document(core, 2, "x x");
  text_index_put_document(core, 5, "y");
  const std::uint32_t x = term_id(core, "x");
  // Slot 9 was put before slot 2, yet the list is ordered by slot and not by arrival.
  EXPECT_EQ(core.postings[x], (std::vector<TextPosting>{{2, 2}, {9, 1}}));
  text_index_put_document(core, 9, "z");
  EXPECT_EQ(document_texts(core), (DocumentTexts{{2, {{"#len", 2}, {"x", 2}}},
                                                 {5, {{"#len", 1}, {"y", 1}}},
                                                 {9, {{"#len", 1}, {"z", 1}}}}));
  // Slot 9 went from two tokens to one, so the total is 2 + 1 + 1; adding without first taking off
  // the old length would give 6.
  EXPECT_EQ(core.total_length, 4u);
  EXPECT_TRUE(text_index_validate(core));
}

TEST(TextIndexDocuments, PunctuationOnlyGivesAnEmptyDocument) {
  TextIndexCore core;
  text_index_put_document(core, 4, "--- !!! ...");
  // A document without tokens is still indexed, so a later removal finds it once and reports true.
  ASSERT_TRUE(core.forward.contains(4));
  EXPECT_EQ(core.forward.at(4), (TextDocument{{}, 0}));
  EXPECT_TRUE(text_index_validate(core));
  EXPECT_TRUE(text_index_remove_document(core, 4));
  EXPECT_FALSE(text_index_remove_document(core, 4));
}

TEST(TextIndexDocuments, RemovingTheLastHolderRetiresTheTermAndTheNextTermReusesIt) {
  TextIndexCore core;
  text_index_put_document(core, 1, "keep gone");
  text_index_put_document(core, 2, "keep");
  const std::uint32_t gone = term_id(core, "gone");
  EXPECT_TRUE(text_index_remove_document(core, 1));
  // A retired id keeps its place with a null name, so the ids of other terms do not shift.
  EXPECT_EQ(core.term_names[gone], nullptr);
  EXPECT_FALSE(core.dictionary.contains("gone"));
  EXPECT_EQ(core.free_ids, std::vector<std::uint32_t>{gone});
  EXPECT_TRUE(core.postings[gone].empty());
  EXPECT_TRUE(text_index_validate(core));

  text_index_put_document(core, 3, "fresh");
  EXPECT_EQ(term_id(core, "fresh"), gone);
  EXPECT_TRUE(core.free_ids.empty());
  // "keep" and "fresh" fill the two slots; without reuse there would be a third.
  EXPECT_EQ(core.term_names.size(), 2u);
  EXPECT_TRUE(text_index_validate(core));
}

TEST(TextIndexDocuments, FreeingIsANoOpForFreedAndUnknownIds) {
  TextIndexCore core;
  text_index_put_document(core, 1, "a");
  text_index_free_term(core, 0);
  // A second entry in free_ids would let two new terms receive the same id.
  text_index_free_term(core, 0);
  text_index_free_term(core, 7);
  EXPECT_EQ(core.free_ids, std::vector<std::uint32_t>{0});
}

TEST(TextIndexDocuments, RemovalFindsPostingsInAListThatIsNotAscending) {
  TextIndexCore core;
  text_index_put_document(core, 1, "a");
  text_index_put_document(core, 2, "a");
  text_index_put_document(core, 3, "a");
  // A binary search for slot 1 would land on the 3 and miss the posting. The two that remain must
  // keep their order.
  std::swap(core.postings[0][0], core.postings[0][2]);  // 3, 2, 1
  EXPECT_TRUE(text_index_remove_document(core, 1));
  EXPECT_EQ(core.postings[0], (std::vector<TextPosting>{{3, 1}, {2, 1}}));
}

}  // namespace
}  // namespace text_index_documents_tests
}  // namespace tarnel::engine

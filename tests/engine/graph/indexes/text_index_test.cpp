/*
 * Checks that text_index_validate accepts a core whose parts agree and names the first problem in
 * one that does not. The cases start from consistent_core, damage it in one place and compare the
 * exact message. One damage can break several rules at once, so the expected messages also fix the
 * order in which the rules are checked.
 */
#include "engine/graph/indexes/text_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnel::engine {
namespace text_index_tests {
namespace {

// Makes an id live by linking name and dictionary in both directions. term_names must already
// reach past id; postings and free_ids are left alone, so the caller has to bring them in line.
void name_term(TextIndexCore& core, std::uint32_t id, const std::string& text) {
  auto name = std::make_shared<const std::string>(text);
  // The entry has to be made before the move below, which leaves name null.
  core.dictionary[*name] = id;
  core.term_names[id] = std::move(name);
}

// Terms a (0) and b (1), id 2 freed; documents 3 = {a:2, b:1}, 5 = {a:1} and 7 with no terms.
TextIndexCore consistent_core() {
  TextIndexCore core;
  core.term_names.resize(3);
  name_term(core, 0, "a");
  name_term(core, 1, "b");
  // Lists are indexed by term id and hold slot and frequency: a is in slot 3 twice and in slot 5
  // once. The freed id 2 keeps an empty list, so there are as many lists as names.
  core.postings = {{{3, 2}, {5, 1}}, {{3, 1}}, {}};
  core.free_ids = {2};
  core.forward[3] = {{{0, 2}, {1, 1}}, 3};
  core.forward[5] = {{{0, 1}}, 1};
  core.forward[7] = {{}, 0};
  // The sum of the document lengths, 3 + 1 + 0.
  core.total_length = 4;
  return core;
}

TEST(TextIndexValidate, AcceptsAConsistentCore) {
  EXPECT_TRUE(text_index_validate(consistent_core()));
  // An empty core is consistent as well.
  EXPECT_TRUE(text_index_validate(TextIndexCore{}));
}

TEST(TextIndexValidate, ReportsTheFirstProblemFound) {
  // Static, so the text outlives every core built in the loop.
  static const std::string kExtra = "zz";
  struct Case {
    const char* name;
    std::function<void(TextIndexCore&)> damage;
    std::string expected;
  };
  const Case cases[] = {
      {"zero frequency in a document",
       [](auto& c) {
         c.forward[5].terms = {{0, 0}};
       },
       "doc 5 keeps a zero-frequency term 0"},
      {"document terms out of order",
       [](auto& c) {
         c.forward[3].terms = {{1, 1}, {0, 2}};
       },
       "doc 3 terms are not strictly ascending"},
      {"document names a freed term",
       [](auto& c) {
         // The lengths now add up to 5 against a total of 4, but the bad reference is reported
         // first.
         c.forward[7] = {{{2, 1}}, 1};
       },
       "doc 7 references freed term id 2"},
      {"document names a term beyond the slots",
       [](auto& c) {
         c.forward[7] = {{{9, 1}}, 1};
       },
       "doc 7 references term id 9 beyond the 3 term slots"},
      {"document term without posting",
       [](auto& c) {
         c.forward[7] = {{{1, 1}}, 1};
       },
       "doc 7 term 1 has no posting"},
      {"frequencies disagree",
       [](auto& c) {
         // The length is raised along with the frequency; otherwise the document's length would be
         // wrong as well.
         c.forward[5] = {{{0, 4}}, 4};
       },
       "doc 5 term 0: forward tf 4 != posting tf 1"},
      {"document length off", [](auto& c) { c.forward[3].length = 4; }, "doc 3 length 4 != Σtf 3"},
      {"total length off by one", [](auto& c) { c.total_length = 5; },
       "total_len 5 != Σ doc lengths 4"},
      {"live term without postings",
       [](auto& c) {
         name_term(c, 2, "c");
         // Without this, id 2 would be both live and free, which is a different problem.
         c.free_ids.clear();
       },
       "term 'c' is interned with no postings"},
      {"live term without a posting list",
       [](auto& c) {
         name_term(c, 2, "c");
         c.free_ids.clear();
         c.postings.pop_back();
       },
       "term 'c' has no posting list"},
      {"dictionary points elsewhere", [](auto& c) { c.dictionary["a"] = 1; },
       "term 'a' does not resolve back to id 0"},
      {"postings out of order",
       [](auto& c) {
         // The entries are the same as before and only their order changes.
         c.postings[0] = {{5, 1}, {3, 2}};
       },
       "term 'a' postings are not strictly ascending"},
      {"posting for an unindexed slot",
       [](auto& c) {
         c.postings[1] = {{3, 1}, {9, 1}};
       },
       "term 'b' keeps a posting for unindexed slot 9"},
      {"posting the document does not hold",
       [](auto& c) {
         // Slot 5 is indexed but holds only term a, so the forward view has nothing to match this
         // posting.
         c.postings[1] = {{3, 1}, {5, 1}};
       },
       "term 'b' posting for slot 5 disagrees with the forward view"},
      {"zero-frequency posting the document does not hold",
       [](auto& c) {
         // A frequency of 0 does not count as a disagreement with a term the document lacks. The
         // totals reveal it: 2 + 2 postings against 2 + 1 + 0 forward entries.
         c.postings[1] = {{3, 1}, {5, 0}};
       },
       "postings hold 4 entries, the forward view 3"},
      {"more posting lists than names", [](auto& c) { c.postings.emplace_back(); },
       "3 term names but 4 posting lists"},
      {"free list holds a live id", [](auto& c) { c.free_ids.push_back(0); },
       "term id 0 is both live and free"},
      {"freed id keeps postings",
       [](auto& c) {
         // This also makes 4 postings against 3 forward entries, so the check of freed ids has to
         // come before the count.
         c.postings[2] = {{11, 1}};
       },
       "freed term id 2 still has postings"},
      {"free id beyond the slots", [](auto& c) { c.free_ids.push_back(8); },
       "free term id 8 is beyond the 3 term slots"},
      {"extra dictionary entry", [](auto& c) { c.dictionary[kExtra] = 0; },
       "2 named ids but 3 dictionary entries"},
      {"freed id missing from the free list", [](auto& c) { c.free_ids.clear(); },
       "id space leak: 2 live + 0 free != 3 slots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh core for each case keeps one damage from leaking into the next.
    TextIndexCore core = consistent_core();
    c.damage(core);
    const auto result = text_index_validate(core);
    // Stops the test here on a success, since the next line reads the error.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
}

}  // namespace
}  // namespace text_index_tests
}  // namespace tarnel::engine

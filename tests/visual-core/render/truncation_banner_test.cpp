/*
 * Checks the sentence that tells a reader how much of a graph is shown, and that there is no
 * sentence when nothing was cut. The first test passes node counts and an optional link bound; the
 * second passes a node bound, an optional row bound and a link bound, and checks which of them the
 * banner counts. Counts are expected with thousands separators, and link totals read "up to".
 */
#include "visual-core/render/truncation_banner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnel::visual {
namespace truncation_banner_tests {
namespace {

TEST(TruncationBanner, NamesWhatWasCut) {
  struct Case {
    std::string name;
    // The flag decides, not the counts: 1000 of 2500 with false yields no banner.
    bool truncated;
    std::uint32_t returned;
    std::uint32_t total;
    std::string unit;
    // Links are mentioned only when their own flag is set, so {3, 5, false} adds nothing to the
    // node text.
    std::optional<BoundInfo> links;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"nodes cut, no link bound", true, 5000, 12345, "nodes", std::nullopt,
       "showing 5,000 of 12,345 nodes"},
      {"nodes cut, links whole", true, 1000, 2500, "nodes", BoundInfo{3, 5, false},
       "showing 1,000 of 2,500 nodes"},
      {"links cut only", false, 3, 3, "nodes", BoundInfo{3, 5, true}, "showing 3 of up to 5 links"},
      {"both cut", true, 1000, 2500, "collapsed", BoundInfo{1234, 56789, true},
       "showing 1,000 of 2,500 collapsed and 1,234 of up to 56,789 links"},
      {"nothing cut", false, 1000, 2500, "nodes", BoundInfo{3, 5, false}, std::nullopt},
      {"nothing cut, no link bound", false, 0, 0, "nodes", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(truncation_banner(c.truncated, c.returned, c.total, c.unit, c.links), c.expected);
  }
}

// Cut rows take the place of the node count: with nodes at 781 of 781 and rows at 5000 of 22729,
// the banner speaks of rows. When the rows are whole, the node bound is used again, giving "2 of 9
// nodes".
TEST(TruncationBanner, ASliceOfCutRowsCountsTheRows) {
  struct Case {
    std::string name;
    BoundInfo bound;
    std::optional<BoundInfo> rows;
    BoundInfo links;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"rows cut",
       {781, 781, true},
       BoundInfo{5000, 22729, true},
       {0, 0, false},
       "showing 5,000 of 22,729 rows"},
      {"rows and links cut",
       {781, 781, true},
       BoundInfo{5000, 22729, true},
       {3, 9, true},
       "showing 5,000 of 22,729 rows and 3 of up to 9 links"},
      {"rows whole: the node bound",
       {2, 9, true},
       BoundInfo{2, 2, false},
       {0, 0, false},
       "showing 2 of 9 nodes"},
      {"no rows", {12, 12, false}, std::nullopt, {0, 0, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slice_truncation_banner(c.bound, "nodes", c.rows, c.links), c.expected);
  }
}

}  // namespace
}  // namespace truncation_banner_tests
}  // namespace tarnel::visual

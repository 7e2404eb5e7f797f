/*
 * Checks how a revision stamp is built from a generation and a number, and how a caller's expected
 * stamp is compared with the current one. A match succeeds; any difference yields a conflict error
 * that carries both stamps.
 */
#include "visual-core/session/revision_check.h"

#include <gtest/gtest.h>

#include <string>

#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {
namespace revision_check_tests {
namespace {

// The last row is the largest 64-bit value, whose 20 digits must appear without sign, separators
// or padding.
TEST(RevisionStampNew, WritesTheRevisionInPlainDecimal) {
  struct Case {
    std::uint64_t revision;
    std::string expected;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {10, "10"},
      {18'446'744'073'709'551'615ull, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const RevisionStamp stamp = revision_stamp_new("gen-1", c.revision);
    EXPECT_EQ(stamp.generation, "gen-1");
    EXPECT_EQ(stamp.revision, c.expected);
  }
}

// The revision is compared as text, not as a number: "01" conflicts with "1" although both mean
// one. An empty stamp is no wildcard and conflicts as well.
TEST(SessionCheckExpectedStamp, ComparesBothTextsExactly) {
  const RevisionStamp current{"100-200-3", "1"};
  struct Case {
    std::string name;
    RevisionStamp expected;
    bool conflict;
  };
  const Case cases[] = {
      {"the same stamp", {"100-200-3", "1"}, false},
      {"a leading zero", {"100-200-3", "01"}, true},
      {"a leading blank", {"100-200-3", " 1"}, true},
      {"an older revision", {"100-200-3", "0"}, true},
      {"another generation", {"100-200-4", "1"}, true},
      {"an empty stamp", {"", ""}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = session_check_expected_stamp(c.expected, current);
    ASSERT_EQ(!result.has_value(), c.conflict);
    // A matching stamp has no error to inspect.
    if (!c.conflict) continue;
    const CoreError& error = result.error();
    // The kind is asserted before as_conflict() is dereferenced.
    ASSERT_EQ(error.kind(), CoreErrorKind::Conflict);
    const RevisionConflict& conflict = *error.as_conflict();
    EXPECT_EQ(conflict.code, "revision-conflict");
    EXPECT_EQ(conflict.message,
              "shared view changed; refresh and apply the action against the current revision");
    // Both stamps come back unchanged, so the caller can see what differed.
    EXPECT_EQ(conflict.expected, c.expected);
    EXPECT_EQ(conflict.actual, current);
  }
}

}  // namespace
}  // namespace revision_check_tests
}  // namespace tarnel::visual

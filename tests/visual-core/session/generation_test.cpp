/*
 * Checks that a session generation is three decimal fields joined by hyphens: the process id, a
 * nonzero clock value and a counter. A small parser splits the text so that the fields can be
 * compared as numbers, and a second test looks for repeats over many calls.
 */
#include "visual-core/session/generation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnel::visual {
namespace generation_tests {
namespace {

// The three hyphen-separated decimal fields of a generation.
std::vector<std::uint64_t> generation_fields(std::string_view text) {
  std::vector<std::uint64_t> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('-', start);
    // For the last field end is npos, and substr cuts the oversized length down to the rest of the
    // text.
    const std::string_view part = text.substr(start, end - start);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The whole part must be digits; an empty part, as in "1--2", fails here too.
    EXPECT_TRUE(ec == std::errc() && ptr == part.data() + part.size()) << text;
    fields.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

TEST(SessionGeneration, NamesTheProcessTheClockAndACounter) {
  const std::string first = session_generation_new();
  const std::string second = session_generation_new();
  const auto a = generation_fields(first);
  const auto b = generation_fields(second);
  // The sizes are asserted first because the checks below index the fields.
  ASSERT_EQ(a.size(), 3u) << first;
  ASSERT_EQ(b.size(), 3u) << second;
  EXPECT_EQ(a[0], static_cast<std::uint64_t>(::getpid()));
  EXPECT_GT(a[1], 0u);
  // The counter is process-wide: the next session's is one higher.
  EXPECT_EQ(b[2], a[2] + 1);
}

TEST(SessionGeneration, AThousandSessionsBuiltBackToBackAreDistinct) {
  std::unordered_set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(session_generation_new());
  // The set drops duplicates, so one repeat would leave fewer than 1000.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace generation_tests
}  // namespace tarnel::visual

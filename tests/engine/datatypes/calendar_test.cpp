/*
 * Checks the calendar arithmetic and the date parsing built on it. Dates convert to and from a
 * count of days since 1970-01-01, and the make functions refuse fields outside their range.
 * Parsing takes either one explicit pattern or a fixed list of formats; the tests format each
 * result back to text, so a parsing case also relies on the formatter.
 */
#include "engine/datatypes/calendar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/date_parse.h"

namespace tarnel::engine {
namespace calendar_tests {
namespace {

TEST(Calendar, DayCountsRoundTripAcrossEras) {
  struct Case {
    std::string name;
    CivilDate date;
    std::int64_t days;
  };
  // Year 0 exists and is a leap year: it starts on day -719528, so 29 February is 59 days later at
  // -719469, and year 1 starts 366 days later at -719162. The last day of year -1 is -719529.
  const std::vector<Case> cases = {
      {"epoch", {1970, 1, 1}, 0},
      {"day before epoch", {1969, 12, 31}, -1},
      {"leap day 2000", {2000, 2, 29}, 11016},
      {"2024-03-01", {2024, 3, 1}, 19783},
      {"year 0 (leap)", {0, 2, 29}, -719469},
      {"year 1", {1, 1, 1}, -719162},
      {"year -1", {-1, 12, 31}, -719529},
      {"year 10000", {10000, 1, 1}, 2932897},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(days_from_civil(c.date), c.days);
    EXPECT_EQ(civil_from_days(c.days), c.date);
  }
  // The step of 997 days lands on varying months and days while covering about 2190 years on both
  // sides of 1970, negative years included.
  for (std::int64_t d = -800'000; d <= 800'000; d += 997) {
    EXPECT_EQ(days_from_civil(civil_from_days(d)), d);
  }
}

TEST(Calendar, MakeDateRefusesInvalidDates) {
  EXPECT_TRUE(make_date(2024, 2, 29).has_value());
  EXPECT_FALSE(make_date(2023, 2, 29).has_value());
  // Centuries are leap years only when divisible by 400, so 1900 is refused and 2000 accepted.
  EXPECT_FALSE(make_date(1900, 2, 29).has_value());
  EXPECT_TRUE(make_date(2000, 2, 29).has_value());
  EXPECT_FALSE(make_date(2024, 13, 1).has_value());
  EXPECT_FALSE(make_date(2024, 4, 31).has_value());
  EXPECT_FALSE(make_date(2024, 1, 0).has_value());
  // Nine million years are roughly 3.29 billion days, above the 32-bit limit of 2147483647.
  EXPECT_FALSE(make_date(9'000'000, 1, 1).has_value());  // beyond a 32-bit day count
  // Each limit is exclusive: hour 24, minute 60, second 60 (so no leap second) and a full billion
  // nanoseconds are each one too many.
  EXPECT_FALSE(make_timestamp(Date{0}, 24, 0, 0).has_value());
  EXPECT_FALSE(make_timestamp(Date{0}, 0, 60, 0).has_value());
  EXPECT_FALSE(make_timestamp(Date{0}, 0, 0, 60).has_value());
  EXPECT_FALSE(make_timestamp(Date{0}, 0, 0, 0, 1'000'000'000).has_value());
}

TEST(Calendar, ParsePatterns) {
  struct Case {
    std::string name;
    std::string text;
    std::string pattern;
    std::optional<std::string> expected;  // formatted back with "%Y-%m-%dT%H:%M:%S%.f"
  };
  // The pattern must consume the whole text. Digits may be fewer than the usual width, but a third
  // month digit is refused. %.f accepts a missing fraction and prints nothing for a zero one,
  // while .25 comes back as .250.
  const std::vector<Case> cases = {
      {"iso date", "2024-03-01", "%Y-%m-%d", "2024-03-01T00:00:00"},
      {"single-digit fields", "2024-3-1", "%Y-%m-%d", "2024-03-01T00:00:00"},
      {"signed year", "-0044-03-15", "%Y-%m-%d", "-0044-03-15T00:00:00"},
      {"trailing text", "2024-03-01x", "%Y-%m-%d", std::nullopt},
      {"missing field", "2024-03", "%Y-%m-%d", std::nullopt},
      {"three-digit month", "2024-003-01", "%Y-%m-%d", std::nullopt},
      {"impossible day", "2023-02-29", "%Y-%m-%d", std::nullopt},
      {"date and time", "2024-03-01T10:05:07", "%Y-%m-%dT%H:%M:%S", "2024-03-01T10:05:07"},
      {"fraction", "2024-03-01T10:05:07.25", "%Y-%m-%dT%H:%M:%S%.f", "2024-03-01T10:05:07.250"},
      {"absent fraction", "2024-03-01T10:05:07", "%Y-%m-%dT%H:%M:%S%.f", "2024-03-01T10:05:07"},
      {"hour 24", "2024-03-01T24:00:00", "%Y-%m-%dT%H:%M:%S", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_timestamp(c.text, c.pattern);
    // An empty expectation means that the text must be refused.
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(format_timestamp(*got, "%Y-%m-%dT%H:%M:%S%.f"), *c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
  // Fields the pattern does not name default to 1970 and January, unlike a field that is named but
  // missing from the text. %% matches a literal percent sign.
  auto percent = parse_date("5%", "%d%%");
  ASSERT_TRUE(percent.has_value());
  EXPECT_EQ(format_date(*percent, "%Y-%m-%d"), "1970-01-05");
}

TEST(DateParse, AnyFormatTriesFourPatternsInOrder) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> expected;
  };
  // The separator decides the order: 01-03-2024 is day first, 03/01/2024 month first. 13/01/2024
  // therefore fails with month 13 instead of being read as 13 January.
  const std::vector<Case> cases = {
      {"iso", "2024-03-01", "2024-03-01"},
      {"slashes", "2024/03/01", "2024-03-01"},
      {"day first", "01-03-2024", "2024-03-01"},
      {"month first", "03/01/2024", "2024-03-01"},
      {"time is not a date", "2024-03-01 10:00", std::nullopt},
      {"empty", "", std::nullopt},
      {"day first with slashes is month first", "13/01/2024", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_date_any_format(c.text);
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(format_date(*got, "%Y-%m-%d"), *c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST(DateParse, DatetimeAnyFormatFallsBackToMidnight) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> expected;
  };
  // Only a bare date becomes midnight. A fraction, a zone or a space separator makes the whole
  // text fail, even though it begins with a valid date; the time is not dropped.
  const std::vector<Case> cases = {
      {"date and time", "2024-03-01T10:05:07", "2024-03-01T10:05:07"},
      {"date only", "03/01/2024", "2024-03-01T00:00:00"},
      {"fraction refused", "2024-03-01T10:05:07.5", std::nullopt},
      {"zone refused", "2024-03-01T10:05:07Z", std::nullopt},
      {"space separator refused", "2024-03-01 10:05:07", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_datetime_any_format(c.text);
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(format_timestamp(*got, "%Y-%m-%dT%H:%M:%S"), *c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

}  // namespace
}  // namespace calendar_tests
}  // namespace tarnel::engine

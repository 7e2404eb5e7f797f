/*
 * Evaluates date, time and duration calls as query source and compares the printed outcome with an
 * exact string, then tests the date text parser directly. Results that are dates or timestamps are
 * mostly wrapped in toString, so that the tables show calendar text instead of raw values. Calls
 * that read the clock have no fixed answer and are checked by prefix or shape. The final two tests
 * bypass the query layer to see what it hides: the reason a text was refused and the precision of
 * the key that was read.
 */
#include "engine/graph/cypher/exec/functions/temporal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/cypher/exec/functions/temporal_parse.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace temporal_tests {
namespace {

using query_test::QueryFixture;

// For queries the input is an expression; in the parser test it is the raw date text and the
// expected side is the error message.
struct Case {
  const char* input;
  std::string expected;
};

// Rows are independent: a failed comparison is recorded and the loop goes on, with the input named
// by the trace.
void expect_all(const QueryFixture& f, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

// Builds the printed form of a string value. The text is inserted as it stands, without escaping,
// so it suits only texts free of quotes and backslashes.
std::string text(const char* s) { return std::string("String(\"") + s + "\")"; }

// The second argument 1 / 0 would raise its own error if it were evaluated, so getting the arity
// message proves the count is checked first. Aliases report a shared message: datediff answers as
// date_diff, and time and localdatetime use the same wording.
TEST(TemporalFunctions, CheckArityBeforeEvaluating) {
  const QueryFixture f;
  expect_all(
      f, {
             {"date()", "error: date() requires 1 argument: date('2020-01-15')"},
             {"datetime('a', 1 / 0)",
              "error: datetime() requires 0 or 1 argument: datetime() or "
              "datetime('2024-03-15T10:30:00')"},
             {"time('a', 'b')", "error: local temporal functions take 0 or 1 string argument"},
             {"localdatetime('a', 'b')",
              "error: local temporal functions take 0 or 1 string argument"},
             {"datediff(1)", "error: date_diff() requires 2 date arguments"},
             {"duration.between(1)", "error: duration.between() requires 2 datetime arguments"},
             {"duration()", "error: duration() requires 1 map argument: duration({days: N})"},
             {"add_days(1)", "error: add_days() requires 2 args: add_days(date, n_days)"},
             {"add_months(1)", "error: add_months() requires 2 args: add_months(date, n_months)"},
             {"add_years(1)", "error: add_years() requires 2 args: add_years(date, n_years)"},
             {"date_truncate(1)",
              "error: date_truncate() requires 2 args: date_truncate(date, "
              "'year'|'month'|'week'|'day')"},
         });
}

// Outer blanks and one-digit parts are accepted, and a missing month or day becomes 1. A text that
// names no real day, such as 30 February, gives Null, whereas a value of the wrong type is an
// error.
TEST(TemporalFunctions, ReadDateKeysLeniently) {
  const QueryFixture f;
  EXPECT_EQ(f.eval("date(' 2024-03-05 ')"), f.eval("date('2024-3-5')"));
  EXPECT_EQ(f.eval("date('2024-03-05')"), f.eval("date('2024-3-5')"));
  expect_all(f, {
                    {"toString(date('2024-3-5'))", text("2024-03-05")},
                    {"toString(date('2024'))", text("2024-01-01")},
                    {"toString(date('2024-07'))", text("2024-07-01")},
                    {"toString(date(date('2024-07')))", text("2024-07-01")},
                    {"date('2024-02-30')", "Null"},
                    {"date('hello')", "Null"},
                    {"date(null)", "Null"},
                    {"date(5)", "error: date() argument must be a string, got Int64(5)"},
                    {"date(1.5)", "error: date() argument must be a string, got Float64(1.5)"},
                });
  // The printed timestamp depends on the clock, so only the fixed start of the message can be
  // compared. It also shows that a timestamp is not cut down to its date.
  const std::string now = f.eval("date(datetime())");
  EXPECT_TRUE(now.starts_with("error: date() argument must be a string, got Timestamp(")) << now;
}

// datetime applies the offset, localdatetime drops it: 10:30+02:00 becomes 08:30 in the first and
// stays 10:30 in the second. The conversion can cross a day, as 01:00+02:30 on 1 March 2024 falls
// at 22:30 on 29 February. Without an offset the reading is taken unchanged. Date and time must be
// joined by 'T', and a year above four digits prints with a plus sign.
TEST(TemporalFunctions, ReadDateTimesInUtcOrAsWritten) {
  const QueryFixture f;
  expect_all(
      f, {
             {"toString(datetime('2024-03-15T10:30:00+02:00'))", text("2024-03-15T08:30:00")},
             {"toString(datetime('2024-03-15T10:30:00.25Z'))", text("2024-03-15T10:30:00.250")},
             {"toString(datetime('2024-03-01T01:00:00+02:30'))", text("2024-02-29T22:30:00")},
             {"toString(localdatetime('2024-03-15T10:30:00+02:00'))", text("2024-03-15T10:30:00")},
             {"toString(datetime('2024-03-15'))", text("2024-03-15T00:00:00")},
             {"toString(datetime('2024-03'))", text("2024-03-01T00:00:00")},
             {"toString(datetime('2024-03-15T10:30'))", text("2024-03-15T10:30:00")},
             {"toString(datetime('2024-03-15T10:30:00.250'))", text("2024-03-15T10:30:00.250")},
             {"toString(datetime(' 2024-03-15T10:30 '))", text("2024-03-15T10:30:00")},
             {"toString(datetime('12345-01-01T00:00'))", text("+12345-01-01T00:00:00")},
             {"toString(datetime(date('2024-01-02')))", text("2024-01-02T00:00:00")},
             {"datetime('2024-03-15 10:30')", "Null"},
             {"datetime('2024-03-15T25:00')", "Null"},
             {"datetime('262144-01-01T00:00')", "Null"},
             {"datetime(null)", "Null"},
             {"localdatetime(null)", "Null"},
             {"localdatetime('nope')", "Null"},
             {"datetime(true)", "error: datetime() argument must be a string, got Boolean(true)"},
         });
  // The streamed text is evaluated only on failure and calls the function again, so it would show
  // a slightly later moment than the one tested.
  EXPECT_TRUE(f.eval("datetime()").starts_with("Timestamp(")) << f.eval("datetime()");
  EXPECT_TRUE(f.eval("localdatetime()").starts_with("Timestamp("));
}

// The result is a string, not a time value, and seconds are always written out. Reading is
// stricter than for dates: a leading blank or a fraction of a second gives Null, though a
// one-digit hour is accepted.
TEST(TemporalFunctions, GiveTimesOfDayAsText) {
  const QueryFixture f;
  expect_all(f, {
                    {"time('10:30')", text("10:30:00")},
                    {"time('10:30:45')", text("10:30:45")},
                    {"localtime('7:05')", text("07:05:00")},
                    {"time('25:00')", "Null"},
                    {"time('10:30:45.5')", "Null"},
                    {"time(' 10:30')", "Null"},
                    {"time(null)", "Null"},
                    {"time(datetime())", "error: local temporal argument must be a string"},
                    {"localtime(5)", "error: local temporal argument must be a string"},
                });
  const std::string now = f.eval("time()");
  // Must stop the test on failure, because the two index checks below rely on the length. The
  // opening String(" takes 8 characters, so the colons of hh:mm:ss sit at 8 + 2 and 8 + 5.
  ASSERT_EQ(now.size(), text("00:00:00").size()) << now;
  EXPECT_EQ(now[10], ':');
  EXPECT_EQ(now[13], ':');
}

// Days are cut toward zero: twelve hours apart gives 0 in both directions, where rounding down
// would give -1 for one of them. date_diff subtracts its second argument from the first,
// duration.between the other way round. A date counts as midnight, and for -25 hours both parts
// are negative, -1 day and -3,600 seconds. A null first argument wins over a wrong type in the
// second.
TEST(TemporalFunctions, CountWholeDaysAndDurationsBetweenReadings) {
  const QueryFixture f;
  expect_all(f, {
                    {"date_diff(date('2024-03-02'), date('2024-03-01'))", "Int64(1)"},
                    {"datediff(date('2024-03-01'), date('2024-03-02'))", "Int64(-1)"},
                    {"date_diff(datetime('2024-03-02T00:00:00'), datetime('2024-03-01T12:00:00'))",
                     "Int64(0)"},
                    {"date_diff(datetime('2024-03-01T12:00:00'), datetime('2024-03-02T00:00:00'))",
                     "Int64(0)"},
                    {"date_diff(null, 'x')", "Null"},
                    {"date_diff(date('2024-03-02'), '2024-03-01')",
                     "error: date_diff() arguments must be dates"},
                    {"duration.between(date('2024-01-01'), datetime('2024-01-02T01:00:00'))",
                     "Duration { months: 0, days: 1, seconds: 3600 }"},
                    {"duration.between(datetime('2024-01-02T01:00:00'), date('2024-01-01'))",
                     "Duration { months: 0, days: -1, seconds: -3600 }"},
                    {"duration.between(null, 1)", "Null"},
                    {"duration.between(1, date('2024-01-01'))",
                     "error: duration.between() arguments must be datetime values"},
                });
}

TEST(TemporalFunctions, BuildDurationsFromMapLiterals) {
  QueryFixture f;
  // Bound to null to show that a parameter is refused as such: the call wants a literal map and
  // does not answer Null here.
  f.params.emplace("m", Value::null());
  // Years fold into months, weeks into days, and hours and minutes into seconds: 3,600 + 60 =
  // 3,660. A repeated key adds up, so days 1 and 2.0 make 3, and null adds nothing. Months and
  // days must fit 32 bits: 400,000,000 weeks are 2,800,000,000 days, above 2,147,483,647. Overflow
  // of 64 bits is caught earlier and names the key being added, as with the 60 seconds of one
  // minute on top of the largest value.
  expect_all(
      f,
      {
          {"duration({years: 1, weeks: 2, hours: 1, minutes: 1})",
           "Duration { months: 12, days: 14, seconds: 3660 }"},
          {"duration({days: 1, days: 2.0, seconds: null})",
           "Duration { months: 0, days: 3, seconds: 0 }"},
          {"duration({})", "Duration { months: 0, days: 0, seconds: 0 }"},
          {"duration({days: null})", "Duration { months: 0, days: 0, seconds: 0 }"},
          {"duration({days: 1.5})", "error: duration({days: ...}) expects a number"},
          {"duration({days: '1'})", "error: duration({days: ...}) expects a number"},
          {"duration({Days: 1})",
           "error: duration(): unknown key 'Days' (expected "
           "years/months/weeks/days/hours/minutes/seconds)"},
          {"duration($m)", "error: duration() requires a map literal: duration({days: N})"},
          {"duration({months: 3000000000})",
           "error: duration() calendar months exceed the supported i32 range"},
          {"duration({weeks: 400000000})",
           "error: duration() calendar days exceed the supported i32 range"},
          {"duration({seconds: 9223372036854775807, minutes: 1})",
           "error: duration() minutes component overflow"},
          {"duration({years: 922337203685477581})", "error: duration() years component overflow"},
      });
}

// When the target month is shorter, the day is lowered to its last one: 31 January plus one month
// is 29 February in 2024 but 28 February in 2023. Null in either argument is settled before types
// are checked. A result outside the calendar gives Null, not an error, whether the count itself is
// too large or the date passes 262143-12-31, the last day accepted here.
TEST(TemporalFunctions, ShiftDatesByCalendarSteps) {
  const QueryFixture f;
  expect_all(
      f,
      {
          {"toString(add_months(date('2024-01-31'), 1))", text("2024-02-29")},
          {"toString(add_months(date('2023-01-31'), 1))", text("2023-02-28")},
          {"toString(add_months(date('2023-03-31'), -13))", text("2022-02-28")},
          {"toString(add_years(date('2024-02-29'), 1))", text("2025-02-28")},
          {"toString(add_days(date('2024-12-31'), 1))", text("2025-01-01")},
          {"toString(add_days(date('2024-03-01'), -1))", text("2024-02-29")},
          {"add_days(date('2024-01-01'), 1.0)", "error: add_days() expects (date, integer)"},
          {"add_months(datetime('2024-01-01'), 1)", "error: add_months() expects (date, integer)"},
          {"add_years('2024', 1)", "error: add_years() expects (date, integer)"},
          {"add_days(null, 'x')", "Null"},
          {"add_days('x', null)", "Null"},
          {"add_days(date('2024-01-01'), null)", "Null"},
          {"add_days(date('2024-01-01'), 9223372036854775807)", "Null"},
          {"add_days(date('262143-12-31'), 1)", "Null"},
          {"add_months(date('2024-01-01'), 3000000000)", "Null"},
          {"add_years(date('2024-01-01'), 922337203685477581)", "Null"},
          {"add_years(date('2024-01-01'), 300000)", "Null"},
      });
}

// Weeks start on Monday, and a Monday maps to itself. 1969-12-31 guards the days before 1970,
// whose day numbers are negative: it is a Wednesday and must go back to the 29th, not forward.
// Units may be plural but must be lower case. A null unit wins even over a timestamp that would
// otherwise be refused.
TEST(TemporalFunctions, TruncateToMondaysMonthsAndYears) {
  const QueryFixture f;
  expect_all(
      f,
      {
          {"toString(date_truncate(date('2024-03-14'), 'week'))", text("2024-03-11")},
          {"toString(date_truncate(date('2024-03-11'), 'weeks'))", text("2024-03-11")},
          {"toString(date_truncate(date('1969-12-31'), 'week'))", text("1969-12-29")},
          {"toString(date_truncate(date('2024-03-14'), 'month'))", text("2024-03-01")},
          {"toString(date_truncate(date('2024-03-14'), 'years'))", text("2024-01-01")},
          {"toString(date_truncate(date('2024-03-14'), 'day'))", text("2024-03-14")},
          {"date_truncate(date('2024-03-14'), 'Month')",
           "error: date_truncate() unit must be year/month/week/day, got 'Month'"},
          {"date_truncate(date('2024-03-14'), 1)", "error: date_truncate() expects (date, string)"},
          {"date_truncate(datetime(), 'day')", "error: date_truncate() expects (date, string)"},
          {"date_truncate(datetime(), null)", "Null"},
          {"date_truncate(null, 'x')", "Null"},
      });
}

TEST(DateKeys, ReportWhyATextIsNotADate) {
  // Messages quote the input with its blanks but the faulty part without them. A leading minus is
  // a separator, so '-5' has an empty year rather than a negative one. 99999999999 is refused as a
  // number, while 300000 is read and then fails the range check. Parts are printed as numbers, so
  // month 02 appears as 2.
  const std::vector<Case> cases{
      {"2024-1-2-3", "Invalid date string '2024-1-2-3'. Expected: 'YYYY', 'YYYY-M', or 'YYYY-M-D'"},
      {" x-1 ", "Invalid year 'x' in date string ' x-1 '"},
      {"-5", "Invalid year '' in date string '-5'"},
      {"2024-", "Invalid month '' in date string '2024-'"},
      {"2024-1-+", "Invalid day '+' in date string '2024-1-+'"},
      {"99999999999", "Invalid year '99999999999' in date string '99999999999'"},
      {"300000", "Invalid date: year 300000 out of range"},
      {"2024-13", "Invalid date: 2024-13 out of range"},
      {"2023-02-29", "Invalid date: 2023-2-29 out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto key = parse_date_text(c.input);
    // Ends the whole test if a text is accepted, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error(), c.expected);
  }
  // A leading plus is allowed. The precision has to be kept beside the date, because the filled-in
  // first day alone cannot tell '2024-02' from '2024-02-01'.
  const auto key = parse_date_text("+2024-02");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->precision, DatePrecision::Month);
  EXPECT_EQ(format_date(key->date, "%Y-%m-%d"), "2024-02-01");
}

TEST(DateKeys, EndPeriodsOnTheirLastDay) {
  // A lambda that returns a value cannot use ASSERT_TRUE, which needs a void return. A refused
  // text is therefore only reported and the key is still read, so pass only texts that parse.
  const auto end = [](const char* text) {
    const auto key = parse_date_text(text);
    EXPECT_TRUE(key.has_value()) << text;
    return format_date(date_period_end(key->date, key->precision), "%Y-%m-%d");
  };
  EXPECT_EQ(end("2024-02"), "2024-02-29");
  EXPECT_EQ(end("2023"), "2023-12-31");
  EXPECT_EQ(end("2023-06-15"), "2023-06-15");
  // The year 262143 is the last one supported, so its end cannot be found by stepping back from
  // the first day of the next year.
  EXPECT_EQ(end("262143"), "+262143-12-31");
}

}  // namespace
}  // namespace temporal_tests
}  // namespace tarnel::engine::cypher

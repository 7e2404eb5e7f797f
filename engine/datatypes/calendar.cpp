/*
 * Converts between calendar dates and signed day counts, and turns dates and timestamps into text
 * and back under a small pattern language. Parsing runs in two stages: parse_fields matches the
 * text against the pattern and fills a Fields record without range checks, then make_date and
 * make_timestamp reject values outside the calendar. Formatting goes the other way through
 * civil_from_days. An unknown letter after % is copied out when formatting but fails a parse. No
 * state is kept between calls.
 */
#include "engine/datatypes/calendar.h"

#include <fmt/format.h>

#include <limits>

namespace tarnel::engine {

namespace {

// Howard Hinnant's days-from-civil and civil-from-days, on 400-year eras of 146097 days.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // C++ division truncates toward zero, so one is taken off when there is a remainder and the
  // signs differ: -1 / 400 gives 0 and becomes -1. Without this, years before 0 would get a
  // negative year of era.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

void append_year(std::string& out, std::int64_t year) {
  if (year >= 0 && year <= 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}", year);
  } else if (year > 9999) {
    fmt::format_to(std::back_inserter(out), "+{:04}", year);
  } else {
    // Negative: the magnitude padded to four digits after the sign.
    auto magnitude = static_cast<std::uint64_t>(-(year + 1)) + 1;
    // Adding one before negating keeps the smallest 64-bit year from overflowing; -5 gives 4 + 1
    // and prints as -0005.
    fmt::format_to(std::back_inserter(out), "-{:04}", magnitude);
  }
}

void append_fraction(std::string& out, std::uint32_t nanos) {
  if (nanos == 0) return;
  // Takes the shortest of three widths that loses no digit: 500'000'000 prints .500, 1'000 prints
  // .000001 and 1'500 prints .000001500.
  if (nanos % 1'000'000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    fmt::format_to(std::back_inserter(out), ".{:06}", nanos / 1'000);
  } else {
    fmt::format_to(std::back_inserter(out), ".{:09}", nanos);
  }
}

// Numbers as read, before any range check. A field that the pattern does not mention keeps its
// default, so "%H:%M" alone gives a time on 1970-01-01.
struct Fields {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ == text_.size(); }
  // Moves on only when the character matches, so a caller can probe for an optional sign or dot
  // and continue from the same place.
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  struct Digits {
    std::uint64_t value;
    std::size_t count;
  };
  // Between min and max digits; none when fewer than min.
  std::optional<Digits> digits(std::size_t min, std::size_t max) {
    Digits d{0, 0};
    // Stops at max even when more digits follow, so "%m%d" splits "0102" into 1 and 2. Leading
    // zeros count as digits.
    while (d.count < max && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      d.value = d.value * 10 + static_cast<std::uint64_t>(text_[pos_] - '0');
      ++pos_;
      ++d.count;
    }
    if (d.count < min) return std::nullopt;
    return d;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Years with more digits than this cannot be represented as a 32-bit day count anyway.
constexpr std::size_t kMaxYearDigits = 9;

std::optional<Fields> parse_fields(std::string_view text, std::string_view pattern) {
  Fields f;
  Reader r(text);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A % that ends the pattern has no letter after it and is matched as itself.
    if (c != '%' || i + 1 == pattern.size()) {
      if (!r.literal(c)) return std::nullopt;
      continue;
    }
    char field = pattern[++i];
    switch (field) {
      case 'Y': {
        bool negative = false;
        if (r.literal('-')) {
          negative = true;
        } else {
          r.literal('+');
        }
        auto y = r.digits(1, kMaxYearDigits);
        if (!y) return std::nullopt;
        auto magnitude = static_cast<std::int64_t>(y->value);
        f.year = negative ? -magnitude : magnitude;
        break;
      }
      case 'm':
      case 'd':
      case 'H':
      case 'M':
      case 'S': {
        // A month of 99 passes here and is turned down later by make_date.
        auto v = r.digits(1, 2);
        if (!v) return std::nullopt;
        auto u = static_cast<unsigned>(v->value);
        if (field == 'm') f.month = u;
        if (field == 'd') f.day = u;
        if (field == 'H') f.hour = u;
        if (field == 'M') f.minute = u;
        if (field == 'S') f.second = u;
        break;
      }
      case '.':
        if (i + 1 < pattern.size() && pattern[i + 1] == 'f') {
          ++i;
          // Without a dot the fraction stays zero, but a dot with no digit after it fails the
          // parse.
          if (r.literal('.')) {
            auto v = r.digits(1, 9);
            if (!v) return std::nullopt;
            std::uint64_t nanos = v->value;
            // Scales by the digits not written: ".25" reads 25 with count 2, and seven
            // multiplications by ten give 250'000'000.
            for (std::size_t k = v->count; k < 9; ++k) nanos *= 10;
            f.nanos = static_cast<std::uint32_t>(nanos);
          }
          break;
        }
        if (!r.literal('%') || !r.literal('.')) return std::nullopt;
        break;
      case '%':
        if (!r.literal('%')) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
  if (!r.at_end()) return std::nullopt;
  return f;
}

}  // namespace

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for an unknown month makes make_date refuse every day in it, so the month needs no
  // check of its own there.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Years are counted from 1 March, which puts the leap day at the end of the year; January and
// February therefore belong to the year before.
std::int64_t days_from_civil(CivilDate date) noexcept {
  std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t m = date.month;
  // Months from March follow a 153-day cycle of five, which this integer formula reproduces: April
  // is month 1, and (153 + 2) / 5 = 31 days precede it.
  std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4 and doe is
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t days) noexcept {
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 is exact. For doe 1460, the 29 February ending
  // the fourth year, 1459 / 365 gives 3, not 4.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  // Month 0 is March, so 9 maps to December and 10 to January; the return below then moves January
  // and February into the next calendar year.
  auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{y + (m <= 2 ? 1 : 0), m, d};
}

std::optional<Date> make_date(std::int64_t year, unsigned month, unsigned day) {
  constexpr std::int64_t kYearLimit = std::int64_t{1} << 40;
  // Checked before any arithmetic, so the products in days_from_civil stay within 64 bits.
  if (year <= -kYearLimit || year >= kYearLimit) return std::nullopt;
  if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
  std::int64_t days = days_from_civil(CivilDate{year, month, day});
  // A 32-bit day count reaches about 5.8 million years either side of 1970, so the year 6000000
  // passes the limit above and fails here.
  if (days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return Date{static_cast<std::int32_t>(days)};
}

std::optional<Timestamp> make_timestamp(Date date, unsigned hour, unsigned minute, unsigned second,
                                        std::uint32_t nanos) {
  if (hour > 23 || minute > 59 || second > 59 || nanos >= 1'000'000'000) return std::nullopt;
  // The largest result is 82800 + 3540 + 59 = 86399, one below the length of a day.
  return Timestamp{date, hour * 3600 + minute * 60 + second, nanos};
}

std::string format_timestamp(const Timestamp& ts, std::string_view pattern) {
  CivilDate c = civil_from_days(ts.date.days);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch != '%' || i + 1 == pattern.size()) {
      out.push_back(ch);
      continue;
    }
    char field = pattern[++i];
    switch (field) {
      case 'Y':
        append_year(out, c.year);
        break;
      case 'm':
        fmt::format_to(std::back_inserter(out), "{:02}", c.month);
        break;
      case 'd':
        fmt::format_to(std::back_inserter(out), "{:02}", c.day);
        break;
      case 'H':
        fmt::format_to(std::back_inserter(out), "{:02}", ts.seconds_of_day / 3600);
        break;
      case 'M':
        // Whole minutes of the day, then the part within the hour: 3725 seconds give 62, and 62 %
        // 60 = 2.
        fmt::format_to(std::back_inserter(out), "{:02}", ts.seconds_of_day / 60 % 60);
        break;
      case 'S':
        fmt::format_to(std::back_inserter(out), "{:02}", ts.seconds_of_day % 60);
        break;
      case '.':
        if (i + 1 < pattern.size() && pattern[i + 1] == 'f') {
          ++i;
          append_fraction(out, ts.nanoseconds);
        } else {
          out += "%.";
        }
        break;
      case '%':
        out.push_back('%');
        break;
      default:
        out.push_back('%');
        out.push_back(field);
        break;
    }
  }
  return out;
}

std::string format_date(Date date, std::string_view pattern) {
  return format_timestamp(Timestamp{date, 0, 0}, pattern);
}

std::optional<Timestamp> parse_timestamp(std::string_view text, std::string_view pattern) {
  auto f = parse_fields(text, pattern);
  if (!f) return std::nullopt;
  auto date = make_date(f->year, f->month, f->day);
  if (!date) return std::nullopt;
  return make_timestamp(*date, f->hour, f->minute, f->second, f->nanos);
}

std::optional<Date> parse_date(std::string_view text, std::string_view pattern) {
  auto f = parse_fields(text, pattern);
  if (!f) return std::nullopt;
  return make_date(f->year, f->month, f->day);
}

}  // namespace tarnel::engine

/*
 * Checks that measuring a JSON value without storing it gives exactly the length the real writer
 * produces, and that a byte limit is enforced to the last byte. One callback taking a `JsonWriter`
 * is run twice, once through `measure_json` and once through `write_compact` or `to_json_text`,
 * and the two sizes are compared. Fixed records and hand-counted values cover the known edge
 * cases, and random trees look for disagreements between them.
 */
#include "engine/base/json/counting_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"

namespace tarnel::engine::json {
namespace counting_writer_tests {
namespace {

// A small record with nested maps, written in field order by one function for every sink.
struct Sample {
  std::string text;
  std::uint32_t count = 0;
  std::int32_t delta = 0;
  float ratio = 0;
  double weight = 0;
  bool flag = false;
  std::optional<std::uint64_t> limit;
  std::vector<std::string> tags;
  std::map<std::string, std::map<std::string, std::uint64_t>> nested;
};

// Both sinks must run this same function; with two separate copies, a difference in length could
// come from the field lists and not from the counter.
WriteStatus write_sample(JsonWriter& w, const Sample& s) {
  TARNEL_TRY_VOID(w.begin_object());
  TARNEL_TRY_VOID(w.field_string("text", s.text));
  TARNEL_TRY_VOID(w.field_u32("count", s.count));
  TARNEL_TRY_VOID(w.field_i32("delta", s.delta));
  TARNEL_TRY_VOID(w.field_f32("ratio", s.ratio));
  TARNEL_TRY_VOID(w.field_f64("weight", s.weight));
  TARNEL_TRY_VOID(w.field_bool("flag", s.flag));
  TARNEL_TRY_VOID(w.field_optional_u64("limit", s.limit));
  TARNEL_TRY_VOID(w.field_strings("tags", s.tags));
  TARNEL_TRY_VOID(w.key("nested"));
  TARNEL_TRY_VOID(w.begin_object());
  for (const auto& [k, inner] : s.nested) {
    TARNEL_TRY_VOID(w.key(k));
    TARNEL_TRY_VOID(w.begin_object());
    for (const auto& [k2, v] : inner) TARNEL_TRY_VOID(w.field_u64(k2, v));
    TARNEL_TRY_VOID(w.end_object());
  }
  TARNEL_TRY_VOID(w.end_object());
  return w.end_object();
}

std::uint64_t written_length(const Sample& s) {
  return write_compact([&](JsonWriter& w) { return write_sample(w, s); }).size();
}

TEST(CountingWriter, CountEqualsWrittenLength) {
  struct Case {
    const char* name;
    Sample sample;
  };
  Sample quote;
  quote.text = "a\"b";
  Sample control;
  control.text = std::string("\x01", 1);
  // JSON has no number for NaN or infinity, so these two fields are written as `null`, and the
  // counter has to charge four bytes for each.
  Sample nan;
  nan.ratio = std::nanf("");
  nan.weight = -std::numeric_limits<double>::infinity();
  Sample big;
  big.count = 4294967295u;
  big.delta = std::numeric_limits<std::int32_t>::min();
  big.limit = std::numeric_limits<std::uint64_t>::max();
  Sample nested;
  nested.nested["b"]["x"] = 1;
  nested.nested["a\n"]["y\t"] = 22;
  nested.tags = {"", "\xc3\xa9", "/"};
  const Case cases[] = {{"quote", quote},        {"control byte", control},
                        {"non-finite", nan},     {"largest integers", big},
                        {"nested maps", nested}, {"defaults", Sample{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto count = measure_json(1 << 20, [&](JsonWriter& w) { return write_sample(w, c.sample); });
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, written_length(c.sample));
  }
}

TEST(CountingWriter, ExactLimitPassesOneLessFails) {
  // {"text":"abcdefghijklmnopqrstuvwxyz01234"} is 42 bytes.
  auto write = [](JsonWriter& w) -> WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("text", "abcdefghijklmnopqrstuvwxyz01234"));
    return w.end_object();
  };
  // The real length is checked first, so that the limits 42 and 41 below are known to sit on
  // either side of the boundary. A limit equal to the length is accepted.
  EXPECT_EQ(write_compact(write).size(), 42u);
  EXPECT_EQ(*measure_json(42, write), 42u);
  auto refused = measure_json(41, write);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "serialized value exceeds its 41 byte limit");
  // With a limit of 0 even the opening brace is too much.
  auto empty = measure_json(0, [](JsonWriter& w) -> WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    return w.end_object();
  });
  EXPECT_EQ(empty.error().message, "serialized value exceeds its 0 byte limit");
}

TEST(CountingWriter, ValueSizes) {
  struct Case {
    const char* name;
    std::function<WriteStatus(JsonWriter&)> write;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"tab string", [](JsonWriter& w) { return w.string("\t"); }, 4},
      {"U+0001 string", [](JsonWriter& w) { return w.string("\x01"); }, 8},
      {"e acute", [](JsonWriter& w) { return w.string("\xc3\xa9"); }, 4},
      {"slash", [](JsonWriter& w) { return w.string("/"); }, 3},
      {"a quote b", [](JsonWriter& w) { return w.string("a\"b"); }, 6},
      {"nan member first",
       [](JsonWriter& w) -> WriteStatus {
         TARNEL_TRY_VOID(w.begin_object());
         return w.field_f32("x", std::nanf(""));
       },
       1 + 8},
      {"nan member later",
       [](JsonWriter& w) -> WriteStatus {
         TARNEL_TRY_VOID(w.begin_object());
         TARNEL_TRY_VOID(w.field_bool("a", true));
         return w.field_f32("x", std::nanf(""));
       },
       1 + 8 + 9},
      {"four as float", [](JsonWriter& w) { return w.f32(4.0f); }, 3},
      {"u32 zero", [](JsonWriter& w) { return w.u64(0); }, 1},
      {"u32 max", [](JsonWriter& w) { return w.u64(4294967295u); }, 10},
      {"i32 -5", [](JsonWriter& w) { return w.i64(-5); }, 2},
      {"empty array",
       [](JsonWriter& w) -> WriteStatus {
         TARNEL_TRY_VOID(w.begin_array());
         return w.end_array();
       },
       2},
      {"three empty strings",
       [](JsonWriter& w) -> WriteStatus {
         TARNEL_TRY_VOID(w.begin_array());
         for (int i = 0; i < 3; ++i) TARNEL_TRY_VOID(w.string(""));
         return w.end_array();
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto count = measure_json(1000, c.write);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, c.expected);
    EXPECT_EQ(write_compact(c.write).size(), c.expected);
  }
}

TEST(CountingWriter, StartsFromBytesAlreadyCounted) {
  // Limit 10 with 8 bytes already used leaves room for two. "ab" fills it exactly, an empty append
  // still succeeds at the limit, and "c" is refused without changing the count.
  ByteLimitedWriter counter(10, 8);
  EXPECT_TRUE(counter.append("ab"));
  EXPECT_EQ(counter.count(), 10u);
  EXPECT_TRUE(counter.append(""));
  auto refused = counter.append("c");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "serialized value exceeds its 10 byte limit");
  EXPECT_EQ(counter.count(), 10u);
}

// Random value trees: the counter agrees with the writer, and the text reads back.
Value random_value(std::mt19937_64& rng, int depth) {
  // Picks 6 and 7 are the containers. Below depth 3 they are no longer drawn, so the recursion
  // ends at depth 4 at the latest.
  const int pick = static_cast<int>(rng() % (depth > 3 ? 6 : 8));
  auto random_text = [&] {
    std::string s;
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      const char alphabet[] = {'a', '"', '\\', '\x01', '\n', '/', '\x7f', 'z'};
      s += alphabet[rng() % 8];
    }
    // Appended as a complete two-byte sequence, so the text stays valid UTF-8; the alphabet above
    // is pure ASCII.
    if (rng() % 4 == 0) s += "\xc3\xa9";
    return s;
  };
  switch (pick) {
    case 0:
      return Value();
    case 1:
      return Value(rng() % 2 == 0);
    case 2:
      // The random shift spreads the values over all bit lengths; without it nearly all would have
      // 19 or 20 digits and short numbers would go untested.
      return Value::u64(rng() >> (rng() % 64));
    case 3:
      // Shifting by at least one bit keeps the value within the signed range before the cast.
      // Negating it and subtracting 1 then gives a number from -2^63 to -1, so the result is
      // negative and cannot overflow.
      return Value::i64(-static_cast<std::int64_t>(rng() >> (1 + rng() % 63)) - 1);
    case 4: {
      // Raw bits reach all kinds of double, including subnormals, infinities and NaN.
      std::uint64_t bits = rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Value::f64(d);
    }
    case 5:
      return Value(random_text());
    case 6: {
      Array a;
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) a.push_back(random_value(rng, depth + 1));
      return Value(std::move(a));
    }
    default: {
      Object o;
      const int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) o.insert(random_text(), random_value(rng, depth + 1));
      return Value(std::move(o));
    }
  }
}

TEST(CountingWriter, RandomRecordsCountTheirWrittenLength) {
  // The fixed seed gives the same sequence of draws on each run.
  std::mt19937_64 rng(20261214);
  for (int i = 0; i < 2000; ++i) {
    const Value v = random_value(rng, 0);
    const std::string text = to_json_text(v);
    auto count = measure_json(1 << 20, [&](JsonWriter& w) { return w.value(v); });
    ASSERT_TRUE(count);
    ASSERT_EQ(*count, text.size()) << text;
    // Guards the subtraction below, which would wrap around to a huge limit for an empty text.
    if (!text.empty()) {
      auto refused = measure_json(text.size() - 1, [&](JsonWriter& w) { return w.value(v); });
      ASSERT_FALSE(refused) << text;
    }
    auto back = parse_value(text);
    ASSERT_TRUE(back) << text << ": " << back.error().text();
    // Compares texts and not values, because a NaN or infinity was written as `null` and comes
    // back as a null value. Writing that again must still give the same text.
    ASSERT_EQ(to_json_text(*back), text);
  }
}

}  // namespace
}  // namespace counting_writer_tests
}  // namespace tarnel::engine::json

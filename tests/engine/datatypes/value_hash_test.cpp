/*
 * The exact sequence of tags, counts and payload words that hash_value writes is fixed here by
 * feeding the same sequence to a second hasher by hand and comparing the results. Further tests
 * cover the mixing steps of FxHasher and how value_hash uses it, and check that values equal under
 * value_eq hash alike. The last test checks that kind and nesting influence the hash.
 */
#include "engine/datatypes/value_hash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/siphash.h"
#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {
namespace value_hash_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

PropMap props(std::vector<std::pair<std::string, Value>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [k, v] : pairs) entries.push_back(PropEntry{k, std::move(v)});
  return prop_map_from_pairs(std::move(entries));
}

// The keys 1 and 2 must match those in sip_of_feed; otherwise equal feeds would give different
// results.
std::uint64_t sip_of(const Value& v) {
  SipHasher13 h(1, 2);
  hash_value(v, h);
  return h.finish();
}

std::uint64_t sip_of_feed(const std::function<void(SipHasher13&)>& feed) {
  SipHasher13 h(1, 2);
  feed(h);
  return h.finish();
}

// Each row spells out a kind tag followed by its payload. Changing a tag, a width or the order of
// writes changes the hash and fails the row.
TEST(ValueHash, FeedsTagThenPayload) {
  struct Case {
    std::string name;
    Value value;
    std::function<void(SipHasher13&)> feed;
  };
  std::vector<Case> cases;
  // Text is written without a length, so the closing 0xff marks its end. UTF-8 never contains that
  // byte, which keeps "ab" then "c" apart from "a" then "bc".
  cases.push_back({"string ends with 0xff", Value::string("ab"), [](SipHasher13& h) {
                     h.write_u64(3);
                     h.write(std::string_view("ab"));
                     h.write_u8(0xff);
                   }});
  // The negated NaN has its sign bit set, yet the positive word is expected. value_eq treats all
  // NaNs as equal, so they need one common representation.
  cases.push_back({"any NaN is the canonical word", Value::float64(-kNaN), [](SipHasher13& h) {
                     h.write_u64(2);
                     h.write_u64(0x7ff8000000000000ULL);
                   }});
  // The bits of -0.0 aren't zero, so the sign has to be dropped before writing to agree with 0.0.
  cases.push_back({"-0.0 is zero", Value::float64(-0.0), [](SipHasher13& h) {
                     h.write_u64(2);
                     h.write_u64(0);
                   }});
  cases.push_back({"int64", Value::int64(-1), [](SipHasher13& h) {
                     h.write_u64(1);
                     h.write_u64(~0ULL);
                   }});
  cases.push_back({"boolean is one byte", Value::boolean(true), [](SipHasher13& h) {
                     h.write_u64(4);
                     h.write_u8(1);
                   }});
  cases.push_back({"unique id is 32 bits", Value::unique_id(5), [](SipHasher13& h) {
                     h.write_u64(0);
                     h.write_u32(5);
                   }});
  cases.push_back({"null is the tag only", Value(), [](SipHasher13& h) { h.write_u64(7); }});
  // The first two fields are written as 32 bits and the third as 64. The cast turns -2 into its
  // two's complement form, 0xfffffffe.
  cases.push_back({"duration", Value::duration({1, -2, 3}), [](SipHasher13& h) {
                     h.write_u64(9);
                     h.write_u32(1);
                     h.write_u32(static_cast<std::uint32_t>(-2));
                     h.write_u64(3);
                   }});
  cases.push_back({"timestamp", Value::timestamp({Date{10}, 20, 30}), [](SipHasher13& h) {
                     h.write_u64(15);
                     h.write_u32(10);
                     h.write_u32(20);
                     h.write_u32(30);
                   }});
  cases.push_back({"point canonicalises both", Value::point(kNaN, -0.0), [](SipHasher13& h) {
                     h.write_u64(6);
                     h.write_u64(0x7ff8000000000000ULL);
                     h.write_u64(0);
                   }});
  // After the list tag 13 comes the count 2, then tag 1 with payload 4, then the inner list as 13
  // and 0. An empty list still writes its count.
  cases.push_back({"list: length then tagged items",
                   Value::list({Value::int64(4), Value::list({})}), [](SipHasher13& h) {
                     h.write_u64(13);
                     h.write_u64(2);
                     h.write_u64(1);
                     h.write_u64(4);
                     h.write_u64(13);
                     h.write_u64(0);
                   }});
  // The name carries no tag because its position makes it clear, but it still needs the 0xff
  // terminator.
  cases.push_back({"map: count then names and tagged values",
                   Value::map(props({{"k", Value::boolean(false)}})), [](SipHasher13& h) {
                     h.write_u64(14);
                     h.write_u64(1);
                     h.write(std::string_view("k"));
                     h.write_u8(0xff);
                     h.write_u64(4);
                     h.write_u8(0);
                   }});
  // The id comes first, then the counted labels, then the counted properties. The null property
  // adds only its tag, 7.
  cases.push_back(
      {"node", Value::node(NodeValue{7, {"A", "B"}, props({{"k", Value()}})}), [](SipHasher13& h) {
         h.write_u64(10);
         h.write_u32(7);
         h.write_u64(2);
         h.write(std::string_view("A"));
         h.write_u8(0xff);
         h.write(std::string_view("B"));
         h.write_u8(0xff);
         h.write_u64(1);
         h.write(std::string_view("k"));
         h.write_u8(0xff);
         h.write_u64(7);
       }});
  // Nodes and relationships inside a path have a fixed place, so they're written without kind
  // tags, unlike list items. The node gives 1, 0, 0: its id and two empty counts.
  PathValue path;
  path.nodes = {NodeValue{1, {}, {}}};
  path.rels = {RelValue{2, 1, 1, "R", {}}};
  cases.push_back({"path: untagged records with counts", Value::path(path), [](SipHasher13& h) {
                     h.write_u64(12);
                     h.write_u64(1);
                     h.write_u32(1);
                     h.write_u64(0);
                     h.write_u64(0);
                     h.write_u64(1);
                     h.write_u32(2);
                     h.write_u32(1);
                     h.write_u32(1);
                     h.write(std::string_view("R"));
                     h.write_u8(0xff);
                     h.write_u64(0);
                   }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sip_of(c.value), sip_of_feed(c.feed));
  }
}

// Each write adds a word to the state and multiplies. The rotation belongs to finish() alone and
// leaves the state as it was, which is why the second step continues from the unrotated `s`.
TEST(ValueHash, FxHasherAddsAndMultipliesThenRotates) {
  FxHasher h;
  h.write_u64(3);
  std::uint64_t s = 3 * FxHasher::kMultiplier;
  EXPECT_EQ(h.finish(), std::rotl(s, 26));
  h.write_u8(0xff);
  s = (s + 0xff) * FxHasher::kMultiplier;
  EXPECT_EQ(h.finish(), std::rotl(s, 26));

  // For a string, value_hash feeds the tag 3, then all bytes folded into a single word, then the
  // 0xff terminator.
  FxHasher expected;
  expected.write_u64(3);
  expected.write_u64(FxHasher::fold("ab"));
  expected.write_u64(0xff);
  EXPECT_EQ(value_hash(Value::string("ab")), expected.finish());
}

// Hash containers depend on this rule: a key equal to a stored one but hashing differently would
// not be found.
TEST(ValueHash, EqualValuesHashAlike) {
  struct Case {
    std::string name;
    Value a, b;
  };
  std::vector<Case> cases;
  // The second pattern has the sign set and a different mantissa, but its exponent is all ones and
  // its mantissa non-zero, so it's a NaN too.
  cases.push_back({"NaNs of other bits", Value::float64(kNaN),
                   Value::float64(std::bit_cast<double>(0xfff0000000000123ULL))});
  cases.push_back({"signed zeros", Value::float64(-0.0), Value::float64(0.0)});
  cases.push_back({"maps of separate handles", Value::map(props({{"a", Value::int64(1)}})),
                   Value::map(props({{"a", Value::int64(1)}}))});
  cases.push_back({"nested lists", Value::list({Value::list({Value::float64(-0.0)})}),
                   Value::list({Value::list({Value::float64(0.0)})})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hash checks mean something only for equal values, so a pair that isn't equal ends the
    // test here.
    ASSERT_TRUE(value_eq(c.a, c.b));
    EXPECT_EQ(value_hash(c.a), value_hash(c.b));
    EXPECT_EQ(sip_of(c.a), sip_of(c.b));
  }
}

TEST(ValueHash, KindsAndStructureChangeTheHash) {
  // Not guaranteed by the contract, but a hash that ignored tags or list structure would make
  // these collide every time.
  EXPECT_NE(value_hash(Value::int64(1)), value_hash(Value::float64(1.0)));
  // Both hold the number 1, so only the kind can tell them apart.
  EXPECT_NE(value_hash(Value::unique_id(1)), value_hash(Value::node_ref(1)));
  // Both values contain three lists. The first feeds 13, 2, 13, 0, 13, 0 and the second 13, 1, 13,
  // 1, 13, 0, so the counts alone separate them.
  EXPECT_NE(value_hash(Value::list({Value::list({}), Value::list({})})),
            value_hash(Value::list({Value::list({Value::list({})})})));
  EXPECT_NE(value_hash(Value::string("a")), value_hash(Value::string("b")));
}

}  // namespace
}  // namespace value_hash_tests
}  // namespace tarnel::engine

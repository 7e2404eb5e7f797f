#include "engine/graph/storage/node_record.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {
namespace node_record_tests {
namespace {

const InternedKey kAge = InternedKey::of("age");

std::string text(const Value& v) { return v.is_null() ? "null" : std::string(v.as_string()); }

TEST(NodeRecord, ADefaultRecordHoldsAnEmptyOwnMapAndNullParts) {
  const NodeRecord r;
  EXPECT_FALSE(r.is_columnar());
  EXPECT_EQ(r.row(), std::nullopt);
  ASSERT_NE(r.own_properties(), nullptr);
  EXPECT_TRUE(r.own_properties()->empty());
  EXPECT_TRUE(r.id().is_null());
  EXPECT_TRUE(r.title().is_null());
}

// Each step is applied to a fresh record holding id "a", title "A" and {age: 1}.
TEST(NodeRecord, ColumnarAndOwnFormsSwitchAndKeepTheIdAndTitle) {
  struct Case {
    const char* name;
    void (*step)(NodeRecord&);
    bool columnar;
    std::optional<std::uint32_t> row;
    std::size_t own_count;  // when not columnar
    const char* id;
    const char* title;
  };
  const Case cases[] = {
      {"unchanged", [](NodeRecord&) {}, false, std::nullopt, 1, "a", "A"},
      {"to a row", [](NodeRecord& r) { r.set_row(7); }, true, 7u, 0, "a", "A"},
      {"to a row, parts cleared",
       [](NodeRecord& r) {
         r.set_row(3);
         r.set_id(Value::null());
         r.set_title(Value::null());
       },
       true, 3u, 0, "null", "null"},
      {"to a row and back to its own map",
       [](NodeRecord& r) {
         r.set_row(5);
         r.set_own_properties({});
       },
       false, std::nullopt, 0, "a", "A"},
      {"own map replaced",
       [](NodeRecord& r) {
         r.set_own_properties({{kAge, Value::int64(2)}, {InternedKey::of("x"), Value::int64(3)}});
       },
       false, std::nullopt, 2, "a", "A"},
      {"map changed in place", [](NodeRecord& r) { r.own_properties_mut()->erase(kAge); }, false,
       std::nullopt, 0, "a", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeRecord r(Value::string("a"), Value::string("A"), InternedKey::of("T"),
                 {{kAge, Value::int64(1)}});
    c.step(r);
    EXPECT_EQ(r.is_columnar(), c.columnar);
    EXPECT_EQ(r.row(), c.row);
    EXPECT_EQ(r.node_type, InternedKey::of("T"));
    if (c.columnar) {
      EXPECT_EQ(r.own_properties(), nullptr);
      EXPECT_EQ(r.own_properties_mut(), nullptr);
    } else {
      ASSERT_NE(r.own_properties(), nullptr);
      EXPECT_EQ(r.own_properties()->size(), c.own_count);
    }
    EXPECT_EQ(text(r.id()), c.id);
    EXPECT_EQ(text(r.title()), c.title);
  }
}

TEST(NodeRecord, CopiesAreIndependentAndMovesLeaveAnEmptyRecord) {
  NodeRecord original(Value::string("a"), Value::string("A"), InternedKey::of("T"),
                      {{kAge, Value::int64(1)}});
  NodeRecord copy = original;
  copy.set_id(Value::string("b"));
  copy.own_properties_mut()->insert_or_assign(kAge, Value::int64(2));
  EXPECT_EQ(text(original.id()), "a");
  EXPECT_TRUE(value_eq(original.own_properties()->at(kAge), Value::int64(1)));
  EXPECT_TRUE(value_eq(copy.own_properties()->at(kAge), Value::int64(2)));

  NodeRecord assigned;
  assigned = copy;
  const NodeRecord& alias = assigned;
  assigned = alias;  // assigning a record to itself keeps it
  EXPECT_EQ(text(assigned.id()), "b");
  EXPECT_EQ(text(assigned.title()), "A");

  NodeRecord columnar;
  columnar.set_row(4);
  NodeRecord columnar_copy = columnar;
  EXPECT_EQ(columnar_copy.row(), 4u);
  EXPECT_EQ(columnar_copy.own_properties(), nullptr);

  NodeRecord moved = std::move(copy);
  EXPECT_EQ(text(moved.id()), "b");
  EXPECT_TRUE(copy.id().is_null());  // NOLINT(bugprone-use-after-move): a moved record is empty
}

std::string pairs(const EdgeProperties& properties) {
  std::string out;
  for (const auto& [key, value] : properties) {
    out += std::to_string(key.value()) + "=" + std::to_string(value.as_int64()) + ";";
  }
  return out;
}

TEST(EdgeProperties, KeepTheListOrderAndCopyIndependently) {
  const InternedKey a = InternedKey::of("a");
  const InternedKey b = InternedKey::of("b");
  const std::string a_b = std::to_string(a.value()) + "=1;" + std::to_string(b.value()) + "=2;";
  const EdgeProperties none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_TRUE(EdgeProperties(PropertyList{}).empty());

  EdgeProperties two(PropertyList{{a, Value::int64(1)}, {b, Value::int64(2)}});
  EXPECT_EQ(two.size(), 2u);
  EXPECT_EQ(pairs(two), a_b);
  EXPECT_EQ(two[1].first, b);

  EdgeProperties copy = two;
  copy = PropertyList{{b, Value::int64(9)}};
  EXPECT_EQ(pairs(two), a_b);
  EXPECT_EQ(pairs(copy), std::to_string(b.value()) + "=9;");
  copy = two;
  EXPECT_EQ(pairs(copy), a_b);
  EXPECT_EQ(copy.to_list().size(), 2u);

  EdgeProperties moved = std::move(two);
  EXPECT_EQ(pairs(moved), a_b);
  EXPECT_TRUE(two.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
  moved = EdgeProperties();
  EXPECT_TRUE(moved.empty());
}

// Up to seven pairs the count rides in the block's address; from eight on it heads the block.
TEST(EdgeProperties, ListsOfEveryLengthKeepTheirPairsThroughCopiesAndMoves) {
  for (const std::size_t length : {1u, 2u, 7u, 8u, 9u, 40u}) {
    SCOPED_TRACE(length);
    PropertyList list;
    for (std::size_t i = 0; i < length; ++i) {
      list.emplace_back(InternedKey(100 + i), Value::int64(static_cast<std::int64_t>(i)));
    }
    const PropertyList expected = list;
    auto same = [&](const EdgeProperties& p) {
      ASSERT_EQ(p.size(), length);
      ASSERT_EQ(p.end() - p.begin(), static_cast<std::ptrdiff_t>(length));
      for (std::size_t i = 0; i < length; ++i) {
        EXPECT_EQ(p[i].first, expected[i].first);
        EXPECT_EQ(p[i].second.as_int64(), expected[i].second.as_int64());
      }
    };
    const EdgeProperties taken = EdgeProperties::take(list);
    same(taken);
    EdgeProperties copy = taken;
    same(copy);
    EdgeProperties moved = std::move(copy);
    same(moved);
    EdgeProperties assigned(PropertyList{{InternedKey(1), Value::int64(-1)}});
    assigned = moved;
    same(assigned);
    assigned = EdgeProperties(PropertyList(expected));
    same(assigned);
    EXPECT_EQ(moved.to_list().size(), length);
  }
}

TEST(EdgeProperties, TakeEmptiesTheScratchListAndKeepsItsRoom) {
  PropertyList scratch{{InternedKey::of("w"), Value::int64(3)}};
  scratch.reserve(16);
  const EdgeProperties first = EdgeProperties::take(scratch);
  EXPECT_TRUE(scratch.empty());
  EXPECT_GE(scratch.capacity(), 16u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].second.as_int64(), 3);
  EXPECT_TRUE(EdgeProperties::take(scratch).empty());
}

}  // namespace
}  // namespace node_record_tests
}  // namespace tarnel::engine

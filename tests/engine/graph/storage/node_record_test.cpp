/*
 * Checks that a node record takes one of two forms, a property map of its own or a row number for
 * a column store, and that switching between them leaves the id, title and type alone. The form
 * shows in the accessors: own_properties() is null for a columnar record, and row() is empty for
 * the other form. Copies, self-assignment and moves are checked for both shared state and
 * leftovers.
 */
#include "engine/graph/storage/node_record.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {
namespace node_record_tests {
namespace {

const InternedKey kAge = InternedKey::of("age");

// Tests for Null before reading the string, so cleared ids and titles can be compared with the
// text "null" in the tables.
std::string text(const Value& v) { return v.is_null() ? "null" : std::string(v.as_string()); }

TEST(NodeRecord, ADefaultRecordHoldsAnEmptyOwnMapAndNullParts) {
  const NodeRecord r;
  EXPECT_FALSE(r.is_columnar());
  EXPECT_EQ(r.row(), std::nullopt);
  // An empty map is not the same as no map: a null pointer here would mean that the properties are
  // in a store row.
  ASSERT_NE(r.own_properties(), nullptr);
  EXPECT_TRUE(r.own_properties()->empty());
  EXPECT_TRUE(r.id().is_null());
  EXPECT_TRUE(r.title().is_null());
}

// Each step is applied to a fresh record holding id "a", title "A" and {age: 1}.
TEST(NodeRecord, ColumnarAndOwnFormsSwitchAndKeepTheIdAndTitle) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the steps capture nothing; kAge is at namespace
    // scope and needs no capture.
    void (*step)(NodeRecord&);
    bool columnar;
    std::optional<std::uint32_t> row;
    std::size_t own_count;  // when not columnar
    const char* id;
    const char* title;
  };
  // Going to a row takes one call, set_row, and the way back is set_own_properties: even an empty
  // map ends the columnar form, so row 5 is gone and the own count is 0. The id and title can be
  // set in either form, as the case that clears them after set_row(3) shows.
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
    // The const and the mutable accessor must agree, so that code about to change the map also
    // sees that there is none.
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
  // Changing the copy to 2 while the original still reads 1 shows that the two records do not
  // share a map.
  copy.own_properties_mut()->insert_or_assign(kAge, Value::int64(2));
  EXPECT_EQ(text(original.id()), "a");
  EXPECT_TRUE(value_eq(original.own_properties()->at(kAge), Value::int64(1)));
  EXPECT_TRUE(value_eq(copy.own_properties()->at(kAge), Value::int64(2)));

  NodeRecord assigned;
  assigned = copy;
  // The reference keeps compilers from warning about a plain self-assignment.
  const NodeRecord& alias = assigned;
  assigned = alias;  // assigning a record to itself keeps it
  EXPECT_EQ(text(assigned.id()), "b");
  EXPECT_EQ(text(assigned.title()), "A");

  NodeRecord columnar;
  columnar.set_row(4);
  // A copy of a columnar record carries the row number and must not gain an own map on the way.
  NodeRecord columnar_copy = columnar;
  EXPECT_EQ(columnar_copy.row(), 4u);
  EXPECT_EQ(columnar_copy.own_properties(), nullptr);

  // The record still has the id "b" here, since the assignments above only read from it.
  NodeRecord moved = std::move(copy);
  EXPECT_EQ(text(moved.id()), "b");
  EXPECT_TRUE(copy.id().is_null());  // NOLINT(bugprone-use-after-move): a moved record is empty
}

}  // namespace
}  // namespace node_record_tests
}  // namespace tarnel::engine

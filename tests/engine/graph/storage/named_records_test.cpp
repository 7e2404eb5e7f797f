/*
 * Builds node and edge records from properties given by text name, and checks that the names
 * become interned keys whose texts can be resolved again. Each test, and each collision case,
 * starts with an interner of its own, because the entry count and the planted collisions depend on
 * what it already holds. A collision comes back as an error value that carries both texts.
 */
#include "engine/graph/storage/named_records.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace tarnel::engine {
namespace named_records_tests {
namespace {

// Resolves the keys back to names so that a whole property map can be compared at once. The result
// is sorted by name, which makes the comparison independent of the iteration order of the own map.
// Values that are not strings are read as int64, so callers must use just these two kinds.
std::map<std::string, std::string> texts_of(const OwnProperties& own,
                                            const StringInterner& interner) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : own) {
    const auto name = interner.resolve(key);
    EXPECT_TRUE(name.has_value());
    out[std::string(*name)] = value.kind() == ValueKind::String ? std::string(value.as_string())
                                                                : std::to_string(value.as_int64());
  }
  return out;
}

TEST(NamedRecords, NodeRecordInternsEveryNameAndKeepsNamesCaseSensitive) {
  StringInterner interner;
  auto record = named_node_record("Person", Value::string("p1"), Value::string("Ann"),
                                  {{"name", Value::string("lower")},
                                   {"Name", Value::string("upper")},
                                   {"age", Value::int64(3)}},
                                  interner);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->node_type, InternedKey::of("Person"));
  EXPECT_EQ(record->id().as_string(), "p1");
  EXPECT_EQ(record->title().as_string(), "Ann");
  ASSERT_NE(record->own_properties(), nullptr);
  // If names that differ only in case shared a key, "lower" and "upper" would compete for one
  // entry of the map.
  EXPECT_NE(InternedKey::of("name"), InternedKey::of("Name"));
  EXPECT_EQ(
      texts_of(*record->own_properties(), interner),
      (std::map<std::string, std::string>{{"Name", "upper"}, {"age", "3"}, {"name", "lower"}}));
  EXPECT_EQ(interner.resolve(InternedKey::of("Person")).value(), "Person");
  // The four entries are "Person", "name", "Name" and "age"; the id, the title and the property
  // values are not interned.
  EXPECT_EQ(interner.size(), 4u);
}

TEST(NamedRecords, EdgeRecordKeepsTheTablesOrder) {
  StringInterner interner;
  NamedPropertyMap props{
      {"since", Value::int64(2001)}, {"weight", Value::int64(7)}, {"note", Value::string("n")}};
  std::vector<std::string> order;
  // The order is recorded from the table itself before the call, so the test assumes nothing about
  // how the table arranges its names.
  for (const auto& [name, value] : props) order.push_back(name);

  auto record = named_edge_record("KNOWS", props, interner);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->connection_type, InternedKey::of("KNOWS"));
  // This has to stop the test on failure, since the loop below indexes the record's properties up
  // to order.size().
  ASSERT_EQ(record->properties.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(record->properties[i].first, InternedKey::of(order[i]));
    EXPECT_EQ(interner.resolve(record->properties[i].first).value(), order[i]);
  }
}

TEST(NamedRecords, ACollisionInTheInternerIsAnErrorValue) {
  // A damaged table holding another text under a name's key.
  struct Case {
    const char* name;
    const char* planted;  // the name whose key holds "impostor"
    // True builds a node record, false an edge record.
    bool node;
  };
  const Case cases[] = {{"node type", "Person", true},
                        {"node property", "age", true},
                        {"connection type", "KNOWS", false},
                        {"edge property", "since", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringInterner interner;
    // The key of the real name is taken by another text, so interning that name later finds a
    // mismatch. With "age" planted, the type "Person" interns without trouble and the property
    // causes the error.
    ASSERT_TRUE(interner.try_intern(InternedKey::of(c.planted), "impostor").has_value());
    // Held by value, because the result it is taken from is a temporary that ends with this
    // statement.
    const auto error =
        c.node ? named_node_record("Person", Value::null(), Value::null(),
                                   {{"age", Value::int64(1)}}, interner)
                     .error()
               : named_edge_record("KNOWS", {{"since", Value::int64(1)}}, interner).error();
    // The pointer is null when the error is of another kind; the assertion then prints the error
    // instead of going on to read through it.
    const auto* collision = error.as<EngineError::InternerCollision>();
    ASSERT_NE(collision, nullptr) << fmt_engine_error(error);
    EXPECT_EQ(collision->collision.existing, "impostor");
    EXPECT_EQ(collision->collision.conflicting, c.planted);
  }
}

}  // namespace
}  // namespace named_records_tests
}  // namespace tarnel::engine

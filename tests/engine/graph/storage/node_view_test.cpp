/*
 * Fixes the order in which a node view looks for a property: the reserved id and title, then
 * stored properties, then aliases such as "name" or "label". A view joins a record, a store
 * pointer that may be null and a row; a Null id or title in the record sends the read on to the
 * store. Expected texts also tell borrowed values from owned ones, so a change in who holds the
 * result fails too. The later tests cover string reads, column reads and property listings, which
 * differ in how they treat reserved names and unknown keys.
 */
#include "engine/graph/storage/node_view.h"

#include <gtest/gtest.h>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace node_view_tests {
namespace {

using namespace node_test;

const InternedKey kCity = InternedKey::of("city");

// A columnar store of type "Town": rows 0..1 with a string "city" column (row 1 empty), a typed id
// column and a typed title column; plus the same store without id and title columns.
struct Stores {
  ColumnStoreHandle full = typed_store(2, {{"city", "string", {Value::string("Oslo"), {}}},
                                           {"name", "int64", {Value::int64(7), {}}}});
  ColumnStoreHandle bare = typed_store(2, {{"city", "string", {Value::string("Rome"), {}}}});
  // The Null at row 1 gives a title column without a title there, which is a different case from
  // the bare store, where the column itself is missing. The stored "name" column competes with the
  // title alias of the same name.
  Stores() {
    full->id_column = mixed_column({Value::string("typed-id-0"), Value::string("typed-id-1")});
    full->title_column = mixed_column({Value::string("typed-title-0"), Value::null()});
  }
};

TEST(NodeView, ReservedNamesAliasesAndStoredProperties) {
  Stores s;
  // Each source holds its own text, so the expected value tells which one answered.
  MappedBase base({"mapped-id-0"}, {"mapped-title-0"}, {"Paris"});
  // With both sources present the two reserved parts rank them in opposite ways: the id comes from
  // the mapped base before the typed column, the title from the typed column before the mapped
  // base.
  auto over_mapped = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
  over_mapped->id_column = mixed_column({Value::string("typed-id-0")});
  over_mapped->title_column = mixed_column({Value::string("typed-title-0")});
  auto mapped_only = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));

  // The record says row 0, yet several cases view it at row 1 and expect the cells of row 1: the
  // row of the view decides, not the one in the record.
  const NodeRecord placeholder = columnar_record("Town", 0);
  // The integer title shows that a title is passed on as it is, without being turned into text.
  const NodeRecord own_ids = columnar_record("Town", 1, Value::string("rec-id"), Value::int64(4));
  const NodeRecord own =
      own_record("Town", {{"name", Value::string("stored name")}, {"type", Value::int64(5)}},
                 Value::string("o-id"), Value::string("o-title"));
  // An empty own map leaves the aliases nothing stored to lose against, so "name" gives the title
  // and "type", "label" and "node_type" give the type name.
  const NodeRecord plain = own_record("Town", {}, Value::string("p-id"), Value::string("p-title"));

  struct Case {
    std::string name;
    NodeView view;
    std::string property;
    std::string expected;
  };
  // Two cases to trace: "name" at row 0 of the full store finds the cell 7 and stops there. At row
  // 1 that cell is empty, so the alias leads to the title, which is Null in the record and in the
  // column, and the result is a Null rather than "absent".
  const std::vector<Case> cases = {
      {"title placeholder from the typed title column",
       {&placeholder, s.full.get(), 0},
       "title",
       "owned typed-title-0"},
      {"title placeholder without a column stays Null",
       {&placeholder, s.bare.get(), 0},
       "title",
       "borrowed null"},
      {"title column empty at the row", {&placeholder, s.full.get(), 1}, "title", "borrowed null"},
      {"id placeholder from the typed id column",
       {&placeholder, s.full.get(), 0},
       "id",
       "owned typed-id-0"},
      {"id from the mapped base before the typed column",
       {&placeholder, over_mapped.get(), 0},
       "id",
       "owned mapped-id-0"},
      {"title from the typed column before the mapped base",
       {&placeholder, over_mapped.get(), 0},
       "title",
       "owned typed-title-0"},
      {"title from the mapped base without a typed column",
       {&placeholder, mapped_only.get(), 0},
       "title",
       "owned mapped-title-0"},
      {"record id wins over the column", {&own_ids, s.full.get(), 1}, "id", "borrowed rec-id"},
      {"stored column cell", {&placeholder, s.full.get(), 0}, "city", "owned Oslo"},
      {"stored base cell", {&placeholder, over_mapped.get(), 0}, "city", "owned Paris"},
      {"stored name beats the title alias", {&placeholder, s.full.get(), 0}, "name", "owned 7"},
      {"name falls back to the title", {&placeholder, s.full.get(), 1}, "name", "borrowed null"},
      {"name falls back to the column title", {&own_ids, s.bare.get(), 0}, "name", "borrowed 4"},
      {"own name beats the alias", {&own, nullptr, 0}, "name", "borrowed stored name"},
      {"own type beats the alias", {&own, nullptr, 0}, "type", "borrowed 5"},
      {"type alias", {&plain, nullptr, 0}, "type", "owned Town"},
      {"label alias", {&plain, nullptr, 0}, "label", "owned Town"},
      {"node_type alias", {&plain, nullptr, 0}, "node_type", "owned Town"},
      {"name alias from an own record", {&plain, nullptr, 0}, "name", "borrowed p-title"},
      {"aliases are case-sensitive", {&plain, nullptr, 0}, "Type", "absent"},
      {"unknown property", {&plain, nullptr, 0}, "missing", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The property is passed both as text and as key, and the two must belong together, so the key
    // is made from the same string.
    EXPECT_EQ(
        lookup_text(node_view_property(c.view, "Town", c.property, InternedKey::of(c.property))),
        c.expected);
  }
  // The id read without a property name follows the same rule: the typed column for a placeholder,
  // at the row of the view, and otherwise the record's own id.
  EXPECT_EQ(lookup_text(node_view_id({&placeholder, s.full.get(), 1})), "owned typed-id-1");
  EXPECT_EQ(lookup_text(node_view_id({&plain, nullptr, 0})), "borrowed p-id");
}

TEST(NodeView, StringReadsFollowTheSameOrder) {
  Stores s;
  // The only title is missing, so the mapped base has an id but no title at row 0.
  MappedBase base({"mapped-id-0"}, {std::nullopt}, {"Paris"});
  auto mapped_only = std::make_shared<ColumnStore>(column_store_over_mapped(base.store));
  const NodeRecord placeholder = columnar_record("Town", 0);
  // Has a Null id and an integer title, to separate a value that is missing from one of the wrong
  // kind.
  const NodeRecord int_title = own_record(
      "Town", {{"n", Value::int64(1)}, {"s", Value::string("x")}}, Value::null(), Value::int64(3));
  struct Case {
    std::string name;
    NodeView view;
    std::string property;
    std::string expected;
  };
  // A Null counts as absent in string reads, whereas node_view_property gives "borrowed null" for
  // the same placeholder title. A value of another kind gives "not string".
  const std::vector<Case> cases = {
      {"integer title is not a string", {&int_title, nullptr, 0}, "title", "not string"},
      {"Null id without a store is absent", {&int_title, nullptr, 0}, "id", "absent"},
      {"title from the typed column",
       {&placeholder, s.full.get(), 0},
       "title",
       "str typed-title-0"},
      {"Null title without a column is absent", {&placeholder, s.bare.get(), 0}, "title", "absent"},
      {"id from the mapped base", {&placeholder, mapped_only.get(), 0}, "id", "str mapped-id-0"},
      {"mapped title empty at the row", {&placeholder, mapped_only.get(), 0}, "title", "absent"},
      {"stored string cell", {&placeholder, s.full.get(), 0}, "city", "str Oslo"},
      {"stored integer cell", {&placeholder, s.full.get(), 0}, "name", "not string"},
      {"own string", {&int_title, nullptr, 0}, "s", "str x"},
      {"own integer", {&int_title, nullptr, 0}, "n", "not string"},
      {"type alias", {&int_title, nullptr, 0}, "label", "str Town"},
      {"name alias on an integer title", {&int_title, nullptr, 0}, "name", "not string"},
      {"absent property", {&int_title, nullptr, 0}, "missing", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A stored value of the wrong kind ends the search: "name" finds the integer 7 at row 0 and
    // does not fall back to the title, although "typed-title-0" would be a string.
    EXPECT_EQ(
        str_text(node_view_property_str(c.view, "Town", c.property, InternedKey::of(c.property))),
        c.expected);
  }
}

TEST(NodeView, ColumnPropertyValueNeverLooksAtTheRecord) {
  Stores s;
  // The record has an id and a title of its own and is viewed at row 1, where the city cell is
  // empty. A result from either of the next two reads could therefore only have come from the
  // record.
  const NodeRecord placeholder = columnar_record("Town", 1, Value::string("i"), Value::string("t"));
  const NodeRecord own = own_record("Town", {{"city", Value::string("Bern")}});
  EXPECT_FALSE(node_column_property_value({&placeholder, s.full.get(), 1}, kCity).has_value());
  EXPECT_FALSE(
      node_column_property_value({&placeholder, s.full.get(), 1}, InternedKey::of("title")));
  EXPECT_EQ(node_column_property_value({&placeholder, s.full.get(), 0}, kCity)->as_string(),
            "Oslo");
  // Without a store the same call reads the own map, so what it leaves aside is the record's id
  // and title, not its stored properties.
  EXPECT_EQ(node_column_property_value({&own, nullptr, 0}, kCity)->as_string(), "Bern");
  EXPECT_FALSE(node_column_property_value({&own, nullptr, 0}, InternedKey::of("x")));
}

TEST(NodeView, PropertyPairsAndNames) {
  Stores s;
  StringInterner interner;
  // "ghost" is left out, so one key of the own record below has no name to resolve to. The listing
  // functions react differently to that.
  for (const char* n : {"city", "name", "updated_at", "w"}) ASSERT_TRUE(interner.intern(n));
  const NodeRecord placeholder = columnar_record("Town", 0);
  const NodeRecord own = own_record(
      "Town",
      {{"w", Value::int64(1)}, {"updated_at", Value::int64(2)}, {"ghost", Value::int64(3)}});

  // Works on keys alone and needs no interner. The id and title columns of the store do not count
  // as properties, so two pairs are left.
  const auto pairs = node_view_properties({&placeholder, s.full.get(), 0});
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[0].first, kCity);  // schema order
  EXPECT_EQ((*pairs)[1].second.as_int64(), 7);

  // The pair whose key has no name is dropped and the call still succeeds. "updated_at" is kept
  // here, unlike in node_view_property_names_into.
  const auto named = node_view_named_properties({&own, nullptr, 0}, interner);
  ASSERT_TRUE(named.has_value());
  std::vector<std::string> names;
  for (const auto& [n, _] : *named) names.push_back(n);
  // Sorted first, because the order of the own map is not part of what is checked.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"updated_at", "w"}));  // "ghost" has no name

  const auto column_names = node_view_property_names({&placeholder, s.full.get(), 0}, interner);
  ASSERT_TRUE(column_names.has_value());
  EXPECT_EQ(*column_names, (std::vector<std::string_view>{"city", "name"}));
  // Row 1 has neither a city nor a name, so the list covers the cells filled at that row and not
  // the columns of the schema.
  const auto empty_row = node_view_property_names({&placeholder, s.full.get(), 1}, interner);
  ASSERT_TRUE(empty_row.has_value());
  EXPECT_TRUE(empty_row->empty());
  // Here a key without a name makes the whole call fail. The message gives the number of the key
  // and the size of the interner, the four names from above.
  const auto own_names = node_view_property_names({&own, nullptr, 0}, interner);
  ASSERT_FALSE(own_names.has_value());
  EXPECT_EQ(fmt_engine_error(own_names.error()),
            fmt::format("Internal error at StringInterner::resolve: InternedKey {} not found in "
                        "StringInterner (4 entries)",
                        InternedKey::of("ghost").value()));

  // A columnar record without its store has properties that cannot be reached, and that is
  // reported as an error instead of an empty list.
  const auto unreachable = node_view_properties({&placeholder, nullptr, 0});
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(fmt_engine_error(unreachable.error()),
            "Internal error at node_view_properties: internal error: entered unreachable code: "
            "store resolved above");
}

TEST(NodeView, NamesIntoSkipReservedNamesAndReportMissingKeys) {
  StringInterner interner;
  for (const char* n : {"w", "updated_at", "title"}) ASSERT_TRUE(interner.intern(n));
  const NodeRecord own = own_record(
      "Town",
      {{"w", Value::int64(1)}, {"updated_at", Value::int64(2)}, {"title", Value::int64(3)}});
  const NodeRecord ghost = own_record("Town", {{"w", Value::int64(1)}, {"ghost", Value::int64(3)}});

  PropertyNameSet names;
  // The result tells whether a key was missing from the interner. All three names are known, so it
  // is false, and "updated_at" and "title" are left out because they are reserved.
  EXPECT_FALSE(node_view_property_names_into({&own, nullptr, 0}, names, interner));
  EXPECT_EQ(names, (PropertyNameSet{"w"}));

  // Names are added to what the set already holds. The missing "ghost" is reported by the result
  // but does not keep "w" from being added.
  PropertyNameSet more{"a"};
  EXPECT_TRUE(node_view_property_names_into({&ghost, nullptr, 0}, more, interner));
  EXPECT_EQ(more, (PropertyNameSet{"a", "w"}));

  PropertyNameSet untouched;
  // None of the keys can be resolved in an empty interner, so the call reports a missing key and
  // adds nothing.
  EXPECT_TRUE(node_view_property_names_into({&own, nullptr, 0}, untouched, StringInterner()));
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace node_view_tests
}  // namespace tarnel::engine

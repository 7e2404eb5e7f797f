/*
 * Checks which property names are reserved, how a type's aliases map to the canonical id and
 * title, how fields are read by name, and how type names are collected. The readers differ in what
 * they are given: node_field_by_name takes the graph and a type name and so applies aliases, while
 * the two node_property_by_name forms take only a NodeView and cannot. Aliases and type entries
 * are written straight into the graph's maps, so each test controls exactly what a lookup can
 * find.
 */
#include "engine/graph/core/property_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace property_names_tests {
namespace {

using namespace node_test;

TEST(PropertyNames, ReservedKeysAreExactNames) {
  // The match is byte for byte: another case or a trailing space makes a name unreserved. "name"
  // and "label" are not reserved either.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"id", true},         {"type", true},        {"title", true}, {"git_sha", true},
      {"updated_at", true}, {"modified_by", true}, {"ID", false},   {"Title", false},
      {"name", false},      {"label", false},      {"", false},     {"id ", false},
  };
  for (const auto& [name, reserved] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_reserved_property_key(name), reserved);
  }
}

TEST(PropertyNames, CanonicalNamesFollowTheTypeAliases) {
  DirGraph graph = new_graph();
  struct Case {
    std::string name;
    std::string type;
    std::string property;
    std::string expected;
  };
  // This table must run before the aliases are set: "pid" stays "pid" here, but becomes "id" once
  // Person has its id alias.
  const std::vector<Case> no_aliases = {
      {"no aliases keep the name", "Person", "pid", "pid"},
      {"no aliases keep id", "Person", "id", "id"},
  };
  for (const auto& c : no_aliases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonical_property_name(graph, c.type, c.property), c.expected);
  }
  (*graph.id_field_aliases)["Person"] = "pid";
  (*graph.title_field_aliases)["Person"] = "full_name";
  (*graph.id_field_aliases)["Both"] = "key";
  (*graph.title_field_aliases)["Both"] = "key";
  (*graph.title_field_aliases)["TitleOnly"] = "label";
  // The mapping goes one way, from alias to built-in name, so "id" is not turned into "pid".
  // Aliases count only for their own type, which is why "pid" on City is left alone.
  const std::vector<Case> cases = {
      {"id alias", "Person", "pid", "id"},
      {"title alias", "Person", "full_name", "title"},
      {"id alias wins over the title alias", "Both", "key", "id"},
      {"title alias without an id alias", "TitleOnly", "label", "title"},
      {"other names stay", "Person", "age", "age"},
      {"id itself stays", "Person", "id", "id"},
      {"title itself stays", "Person", "title", "title"},
      {"a type without aliases keeps its names", "City", "pid", "pid"},
      {"aliases are exact bytes", "Person", "PID", "PID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonical_property_name(graph, c.type, c.property), c.expected);
  }
}

TEST(PropertyNames, FieldByNameReadsBuiltInFieldsAndStoredProperties) {
  auto store = typed_store(1, {{"pop", "int64", {Value::int64(9)}}});
  // The City record has an id of its own but no title, so both "title" and its alias "town" depend
  // on this column.
  store->title_column = mixed_column({Value::string("col title")});
  DirGraph graph = new_graph();
  fill_memory_graph(graph,
                    {own_record("Person",
                                {{"type", Value::string("stored type")},
                                 {"pid", Value::string("stored pid")},
                                 {"", Value::int64(1)},
                                 {"age", Value::int64(40)}},
                                Value::string("p-1"), Value::string("Ann")),
                     columnar_record("City", 0, Value::string("c-1"))},
                    {{"City", store}}, {"Person", "City"});
  (*graph.id_field_aliases)["Person"] = "pid";
  (*graph.title_field_aliases)["City"] = "town";
  struct Case {
    std::string name;
    std::string type;
    std::uint32_t node;
    std::string property;
    std::string expected;
  };
  // Built-in fields come before stored ones: Person stores values under "type" and "pid", but the
  // answers are the type name and the id p-1. "town" takes the same path on City through the title
  // alias.
  const std::vector<Case> cases = {
      {"id", "Person", 0, "id", "p-1"},
      {"id alias reads the id, not the stored property", "Person", 0, "pid", "p-1"},
      {"title", "Person", 0, "title", "Ann"},
      {"type is the type name even when stored", "Person", 0, "type", "Person"},
      {"stored property", "Person", 0, "age", "40"},
      {"the empty name is a stored property", "Person", 0, "", "1"},
      {"missing property", "Person", 0, "nope", "absent"},
      {"columnar title alias reads the title column", "City", 1, "town", "col title"},
      {"columnar stored cell", "City", 1, "pop", "9"},
      {"vacant node", "City", 7, "pop", "absent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = node_field_by_name(graph, c.type, c.node, c.property);
    // No value becomes a null pointer, printed as "absent", which keeps a missing field apart from
    // one that holds Null.
    EXPECT_EQ(text_of(v ? &*v : nullptr), c.expected);
  }
}

TEST(PropertyNames, PropertyByNameWithAndWithoutTheBuiltInFields) {
  auto store = typed_store(1, {{"title", "string", {Value::string("stored title")}}});
  store->title_column = mixed_column({Value::string("col title")});
  // The views in the table hold the addresses of these two records and of the store, so all three
  // must outlive the loop.
  const NodeRecord columnar = columnar_record("City", 0, Value::string("c-1"));
  const NodeRecord own = own_record(
      "City", {{"id", Value::string("stored id")}, {"type", Value::string("stored type")}},
      Value::string("o-1"));
  struct Case {
    std::string name;
    NodeView view;
    std::string property;
    bool plain;
    std::string expected;
  };
  // The first word of the expected text is part of the check. A value kept in the record is
  // borrowed, as the id c-1 is, while one read from a column is handed out as an owned value.
  const std::vector<Case> cases = {
      {"title from the column", {&columnar, store.get(), 0}, "title", false, "owned col title"},
      {"id from the record", {&columnar, store.get(), 0}, "id", false, "borrowed c-1"},
      {"plain title is the stored cell",
       {&columnar, store.get(), 0},
       "title",
       true,
       "owned stored title"},
      {"plain id is the stored property", {&own, nullptr, 0}, "id", true, "borrowed stored id"},
      {"own title Null", {&own, nullptr, 0}, "title", false, "borrowed null"},
      {"no type alias", {&own, nullptr, 0}, "label", false, "absent"},
      {"stored type", {&own, nullptr, 0}, "type", false, "borrowed stored type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither call knows the type name. "type" therefore gives the stored property, where
    // node_field_by_name gives the type name, and "label" is absent.
    const ValueLookup found = c.plain ? node_property_by_name_plain(c.view, c.property)
                                      : node_property_by_name(c.view, c.property);
    EXPECT_EQ(lookup_text(found), c.expected);
  }
}

TEST(PropertyNames, TypeNameQueriesJoinTheIndexAndTheMetadata) {
  DirGraph graph = new_graph();
  // TarnelRecipe is only in the index, City only in the metadata and Person in both. The entries
  // can be empty because these queries go by the names alone.
  graph.type_index.live["Person"] = {};
  graph.type_index.live["TarnelRecipe"] = {};
  (*graph.node_type_metadata)["Person"] = {};
  (*graph.node_type_metadata)["City"] = {};
  (*graph.node_type_metadata)["TarnelSkill"] = {};
  (*graph.node_type_metadata)["tarnelrecipe"] = {};
  (*graph.node_type_metadata)["TarnelRecipes"] = {};

  struct Case {
    std::string name;
    bool expected;
  };
  for (const auto& c : std::vector<Case>{{"Person", true},
                                         {"City", true},
                                         {"TarnelRecipe", true},
                                         {"person", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graph_has_node_type(graph, c.name), c.expected);
  }

  auto all = node_type_names(graph);
  // The result is sorted first so that the check does not depend on the order of the maps. Upper
  // case sorts before lower case, which puts "tarnelrecipe" last. Person comes from both sources
  // but is listed once.
  std::ranges::sort(all);
  EXPECT_EQ(all, (std::vector<std::string>{"City", "Person", "TarnelRecipe", "TarnelRecipes",
                                           "TarnelSkill", "tarnelrecipe"}));
  auto user = user_node_types(graph);
  std::ranges::sort(user);
  // TarnelRecipe and TarnelSkill are left out, while "TarnelRecipes" and "tarnelrecipe" stay. A
  // shared prefix or a difference in case is therefore not enough to hide a user's type.
  EXPECT_EQ(user, (std::vector<std::string>{"City", "Person", "TarnelRecipes", "tarnelrecipe"}));
}

}  // namespace
}  // namespace property_names_tests
}  // namespace tarnel::engine

/*
 * Pins down how values and property maps are built, moved, copied, searched and destroyed. Texts
 * and lists are copied with their value, while property maps are shared handles that split when
 * one holder changes them. The sharing tests read use_count, so each live local or copy that holds
 * the map is part of the expected number. The tests at the end build very deep trees, where a copy
 * or destructor that recursed per level could exhaust the stack; they pass by finishing.
 */
#include "engine/datatypes/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::engine {
namespace value_tests {
namespace {

// Names come out in stored order, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> names_of(const PropMap& map) {
  std::vector<std::string> out;
  for (const PropEntry& e : map.entries()) out.push_back(e.name);
  return out;
}

// Pairs are passed on in the given order with duplicates left in, so the tests can see how
// prop_map_from_pairs resolves them.
PropMap map_of(std::vector<std::pair<std::string, std::int64_t>> pairs) {
  std::vector<PropEntry> entries;
  for (auto& [name, v] : pairs) entries.push_back(PropEntry{name, Value::int64(v)});
  return prop_map_from_pairs(std::move(entries));
}

TEST(Value, IsThirtyTwoBytesAndDefaultsToNull) {
  // A new or larger payload that makes Value grow shows up here, before it raises the memory cost
  // of each list element and map entry.
  EXPECT_EQ(sizeof(Value), 32u);
  EXPECT_EQ(Value().kind(), ValueKind::Null);
  EXPECT_TRUE(Value::null().is_null());
}

TEST(Value, TypeNamesFollowTheTagOrder) {
  // The position in this list is the numeric tag of the kind: UniqueId is 0 and Null is 7.
  // Reordering the enumerators fails the test, and a new kind needs its name here at the same
  // position, since the loop runs up to kValueKindCount.
  const std::vector<std::string> expected = {"UniqueId", "Int64",    "Float64", "String",
                                             "Boolean",  "DateTime", "Point",   "Null",
                                             "NodeRef",  "Duration", "Node",    "Relationship",
                                             "Path",     "List",     "Map",     "Timestamp"};
  for (int i = 0; i < kValueKindCount; ++i) {
    EXPECT_EQ(value_type_name(static_cast<ValueKind>(i)), expected[static_cast<std::size_t>(i)]);
  }
}

TEST(Value, ConstructorsKeepTheirPayloads) {
  EXPECT_EQ(Value::unique_id(7).as_unique_id(), 7u);
  EXPECT_EQ(Value::int64(-5).as_int64(), -5);
  EXPECT_EQ(Value::float64(2.5).as_float64(), 2.5);
  EXPECT_EQ(Value::string("héllo").as_string(), "héllo");
  EXPECT_EQ(Value::string("").as_string(), "");
  EXPECT_TRUE(Value::boolean(true).as_boolean());
  EXPECT_EQ(Value::date_time(Date{19783}).as_date_time().days, 19783);
  EXPECT_EQ(Value::point(1.5, -2.5).as_point().lon, -2.5);
  EXPECT_EQ(Value::node_ref(9).as_node_ref(), 9u);
  EXPECT_EQ(Value::duration({1, 2, 3}).as_duration().seconds, 3);
  EXPECT_EQ(Value::timestamp({Date{1}, 60, 5}).as_timestamp().nanoseconds, 5u);
  Value node = Value::node(NodeValue{3, {"Person"}, map_of({{"a", 1}})});
  EXPECT_EQ(node.kind(), ValueKind::Node);
  EXPECT_EQ(node.as_node().labels.at(0), "Person");
  Value list = Value::list({Value::int64(1), Value::string("x")});
  EXPECT_EQ(list.as_list().size(), 2u);
  EXPECT_EQ(list.as_list()[1].as_string(), "x");
}

TEST(Value, MoveLeavesNullBehind) {
  Value a = Value::string("text");
  Value b = std::move(a);
  EXPECT_TRUE(a.is_null());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(b.as_string(), "text");
  // The target already holds a list, so the move assignment has to release that before it takes
  // over the text.
  Value c = Value::list({Value::int64(1)});
  c = std::move(b);
  EXPECT_EQ(c.as_string(), "text");
}

TEST(Value, CloneCopiesTextsAndListsButSharesMaps) {
  PropMap props = map_of({{"a", 1}});
  // The temporaries of the braced list are gone when this statement ends, so they do not add to
  // the use count checked below.
  Value list = Value::list({Value::string("s"), Value::map(props)});
  Value copy = value_clone(list);
  ASSERT_EQ(copy.as_list().size(), 2u);
  // Different data pointers show that the clone has its own text buffer and not just equal
  // content.
  EXPECT_NE(copy.as_list()[0].as_string().data(), list.as_list()[0].as_string().data());
  EXPECT_TRUE(copy.as_list()[1].as_map().same_handle(props));
  EXPECT_EQ(props.use_count(), 3u);  // props, the list's map, the copy's map
}

TEST(Value, CloneOfPathCopiesRecordsButSharesTheirProperties) {
  PropMap props = map_of({{"k", 1}});
  PathValue path;
  path.nodes.push_back(NodeValue{1, {"A"}, props});
  path.nodes.push_back(NodeValue{2, {"B"}, props});
  path.rels.push_back(RelValue{5, 1, 2, "KNOWS", props});
  // The move matters for the count at the end: a copied path would leave three more handles alive
  // in the local, giving 10 instead of 7.
  Value v = Value::path(std::move(path));
  Value copy = value_clone(v);
  EXPECT_NE(&copy.as_path(), &v.as_path());
  EXPECT_EQ(copy.as_path().nodes[1].labels[0], "B");
  EXPECT_EQ(copy.as_path().rels[0].rel_type, "KNOWS");
  EXPECT_TRUE(copy.as_path().rels[0].properties.same_handle(props));
  // One handle is props itself, three sit in the two nodes and the relationship of v, and three in
  // those of the copy: 1 + 3 + 3 = 7.
  EXPECT_EQ(props.use_count(), 7u);
}

TEST(PropMap, FromPairsSortsAndKeepsTheLastDuplicate) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> input;
    std::vector<std::pair<std::string, std::int64_t>> expected;
  };
  // For b=1, a=2, b=3 the result is a=2, b=3: names are sorted, and among equal names the one
  // given last stays. Order goes by byte value, so "B" (0x42) comes before "a" (0x61), and a
  // prefix such as "a" comes before "ab".
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one pair", {{"x", 1}}, {{"x", 1}}},
      {"last duplicate wins", {{"b", 1}, {"a", 2}, {"b", 3}}, {{"a", 2}, {"b", 3}}},
      {"three duplicates around others",
       {{"k", 1}, {"z", 0}, {"k", 2}, {"a", 0}, {"k", 3}},
       {{"a", 0}, {"k", 3}, {"z", 0}}},
      {"bytes order: upper before lower, prefix first",
       {{"ab", 1}, {"a", 2}, {"B", 3}},
       {{"B", 3}, {"a", 2}, {"ab", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropMap m = map_of(c.input);
    // A wrong size has to stop the test here, because the loop below indexes the entries by the
    // expected size.
    ASSERT_EQ(m.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(m.entries()[i].name, c.expected[i].first);
      EXPECT_EQ(m.entries()[i].value.as_int64(), c.expected[i].second);
    }
  }
}

TEST(PropMap, LookupIsByteWise) {
  // The stored order is B, a, ab, c, d. The misses cover each side of it: "" and "A" sort before
  // the first name, "b" falls between "ab" and "c", and "e" comes after the last.
  PropMap m = map_of({{"a", 1}, {"ab", 2}, {"B", 3}, {"c", 4}, {"d", 5}});
  struct Case {
    std::string name;
    std::optional<std::int64_t> expected;
  };
  const std::vector<Case> cases = {{"a", 1},
                                   {"ab", 2},
                                   {"B", 3},
                                   {"c", 4},
                                   {"d", 5},
                                   {"A", std::nullopt},
                                   {"b", std::nullopt},
                                   {"", std::nullopt},
                                   {"e", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value* hit = prop_map_lookup(m, c.name);
    if (c.expected) {
      ASSERT_NE(hit, nullptr);
      EXPECT_EQ(hit->as_int64(), *c.expected);
    } else {
      EXPECT_EQ(hit, nullptr);
    }
  }
  // A default-constructed map has no entries, and a lookup in it is a plain miss.
  EXPECT_EQ(prop_map_lookup(PropMap(), "a"), nullptr);
}

TEST(PropMap, SetInsertsInOrderAndReplaces) {
  // The calls cover each place an entry can go: into an empty map, at the front, at the end and in
  // the middle. The last one finds "m" already there and replaces its value without adding a name.
  PropMap m;
  prop_map_set(m, "m", Value::int64(1));
  prop_map_set(m, "a", Value::int64(2));
  prop_map_set(m, "z", Value::int64(3));
  prop_map_set(m, "n", Value::int64(4));
  prop_map_set(m, "m", Value::int64(5));
  EXPECT_EQ(names_of(m), (std::vector<std::string>{"a", "m", "n", "z"}));
  EXPECT_EQ(prop_map_lookup(m, "m")->as_int64(), 5);
}

TEST(PropMap, SetOnASharedMapCopiesFirst) {
  Value a = Value::map(map_of({{"a", 1}}));
  Value b = value_clone(a);
  ASSERT_TRUE(a.as_map().same_handle(b.as_map()));
  // This is the third handle to the same map, next to those in a and b. The first set below has to
  // give it a map of its own, or the change would show through a and b.
  PropMap changed = b.as_map();
  prop_map_set(changed, "b", Value::int64(2));
  // Replacing an entry must stay as invisible to the other holders as adding one.
  prop_map_set(changed, "a", Value::int64(9));
  EXPECT_EQ(names_of(a.as_map()), std::vector<std::string>{"a"});
  EXPECT_EQ(prop_map_lookup(a.as_map(), "a")->as_int64(), 1);
  EXPECT_EQ(names_of(changed), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(prop_map_lookup(changed, "a")->as_int64(), 9);
  // a and b still share the original, which makes two, and changed is the only holder of its copy.
  EXPECT_EQ(a.as_map().use_count(), 2u);
  EXPECT_EQ(changed.use_count(), 1u);
}

TEST(Value, PropertyGet) {
  PropMap props = map_of({{"age", 42}});
  struct Case {
    std::string name;
    Value value;
    std::string key;
    std::optional<std::int64_t> expected;  // none: Null
  };
  std::vector<Case> cases;
  cases.push_back({"node hit", Value::node(NodeValue{1, {"P"}, props}), "age", 42});
  cases.push_back({"node miss", Value::node(NodeValue{1, {"P"}, props}), "name", std::nullopt});
  cases.push_back(
      {"relationship hit", Value::relationship(RelValue{1, 2, 3, "R", props}), "age", 42});
  cases.push_back({"map hit", Value::map(props), "age", 42});
  // Kinds without properties answer Null instead of failing. The string case uses the key as its
  // text, to show that the content is not searched.
  cases.push_back({"list", Value::list({Value::int64(1)}), "age", std::nullopt});
  cases.push_back({"string", Value::string("age"), "age", std::nullopt});
  cases.push_back({"null", Value(), "age", std::nullopt});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value got = value_property_get(c.value, c.key);
    if (c.expected) {
      // The kind is asserted first, so that as_int64 is read only from an Int64.
      ASSERT_EQ(got.kind(), ValueKind::Int64);
      EXPECT_EQ(got.as_int64(), *c.expected);
    } else {
      EXPECT_TRUE(got.is_null());
    }
  }
}

TEST(Value, DeeplyNestedListsCopyAndDropWithoutRecursion) {
  constexpr int kDepth = 1'000'000;
  Value v = Value::int64(7);
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Value> items;
    items.push_back(std::move(v));
    v = Value::list(std::move(items));
  }
  // A plain copy has to cope with the full depth too. Both trees are then dropped at the end of
  // the test, so the destructor runs on a million levels twice.
  Value copy = v;
  const Value* p = &copy;
  int depth = 0;
  // The walk follows pointers in a loop and counts the levels, which proves that the copy reaches
  // the innermost number.
  while (p->kind() == ValueKind::List) {
    p = &p->as_list()[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(p->as_int64(), 7);
}

TEST(Value, DeeplyNestedMapsDropWithoutRecursion) {
  constexpr int kDepth = 200'000;
  Value v = Value::int64(1);
  for (int i = 0; i < kDepth; ++i) {
    std::vector<PropEntry> entries;
    // Each pass adds a map and a list, so dropping the tree has to alternate between the two
    // containers, 400'000 levels in all.
    entries.push_back(PropEntry{"k", Value::list({std::move(v)})});
    v = Value::map(prop_map_from_pairs(std::move(entries)));
  }
  Value shared = v;  // the outer map is shared: dropping one holder leaves the tree intact
  // Only a handle is given up here; the tree itself is dropped when shared goes out of scope.
  v = Value();
  EXPECT_EQ(shared.as_map().size(), 1u);
}

// A list of paths whose nodes hold lists nested deep drops them without recursion too.
TEST(Value, DeepPropertiesOfListedPathsDropWithoutRecursion) {
  constexpr int kDepth = 200'000;
  Value deep = Value::int64(1);
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Value> items;
    items.push_back(std::move(deep));
    deep = Value::list(std::move(items));
  }
  PathValue path;
  std::vector<PropEntry> entries;
  entries.push_back(PropEntry{"deep", std::move(deep)});
  // Each part is moved into the next, so list ends up as the only holder and the assignment at the
  // end frees the whole tree. That drop passes from the list through the path, its node and the
  // property map to the nested lists.
  path.nodes.push_back(NodeValue{0, {"P"}, prop_map_from_pairs(std::move(entries))});
  std::vector<Value> items;
  items.push_back(Value::path(std::move(path)));
  items.push_back(Value::int64(2));
  Value list = Value::list(std::move(items));
  list = Value();
  EXPECT_TRUE(list.is_null());
}

}  // namespace
}  // namespace value_tests
}  // namespace tarnel::engine

/*
 * Checks how constraint records are read from JSON: two enums, the named constraint built from
 * them, and the map and sets that collect constraints. Valid input is compared with whole values
 * or container order, refused input mostly with exact message texts. Repetition is treated
 * differently by level: a repeated record field is an error, a repeated map name overwrites the
 * earlier one, and a repeated set element collapses.
 */
#include "engine/graph/records/constraints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace constraints_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;

TEST(ConstraintEnums, AcceptNamesAsStringsOrNullValuedObjects) {
  struct Case {
    const char* name;
    const char* input;
    ConstraintKind expected;
  };
  // A variant may be a bare string or an object whose single key is the name and whose value is
  // null. Blanks around the object do not matter.
  const std::vector<Case> cases = {
      {"unique string", R"("Unique")", ConstraintKind::Unique},
      {"not null string", R"("NotNull")", ConstraintKind::NotNull},
      {"node key string", R"("NodeKey")", ConstraintKind::NodeKey},
      {"property type string", R"("PropertyType")", ConstraintKind::PropertyType},
      {"unique object", R"({"Unique": null})", ConstraintKind::Unique},
      {"property type object", R"( {"PropertyType":null} )", ConstraintKind::PropertyType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = json::decode_text<ConstraintKind>(c.input);
    // This has to be ASSERT, since reading *kind without a value would be undefined behaviour. It
    // leaves the whole test, so the rows after a failing one are not tried.
    ASSERT_TRUE(kind.has_value()) << kind.error().text();
    EXPECT_EQ(*kind, c.expected);
  }
  auto entity = json::decode_text<ConstraintEntity>(R"({"Relationship": null})");
  ASSERT_TRUE(entity.has_value());
  EXPECT_EQ(*entity, ConstraintEntity::Relationship);
  // Calls the decoder function on a source directly, where the checks above go through
  // decode_text.
  json::TextSource source(R"("Node")");
  auto node = decode_constraint_entity(source);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(*node, ConstraintEntity::Node);
}

TEST(ConstraintEnums, RefuseOtherNamesAndShapes) {
  // The four kinds are listed after "one of", while the two entity names are joined by "or"; the
  // rows pin both wordings. Names must match exactly, including case.
  const std::string kinds = "one of `Unique`, `NotNull`, `NodeKey`, `PropertyType`";
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"lower case", message_of<ConstraintKind>(R"("unique")"),
       "unknown variant `unique`, expected " + kinds},
      {"upper snake", message_of<ConstraintKind>(R"("NOT_NULL")"),
       "unknown variant `NOT_NULL`, expected " + kinds},
      {"shortened entity", message_of<ConstraintEntity>(R"("Rel")"),
       "unknown variant `Rel`, expected `Node` or `Relationship`"},
      {"entity in an object", message_of<ConstraintEntity>(R"({"Edge": null})"),
       "unknown variant `Edge`, expected `Node` or `Relationship`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
  // Non-names: refused, whatever the words.
  for (const char* input : {"0", "true", "null", "[]", R"({"Unique": true})", R"({"Unique": {}})",
                            R"({"Unique": null, "NotNull": null})"}) {
    // The input itself is the trace label, as these rows have no name.
    SCOPED_TRACE(input);
    EXPECT_NE(message_of<ConstraintKind>(input), "ok");
  }
  // A number is not taken as the index of a variant.
  EXPECT_NE(message_of<ConstraintEntity>("0"), "ok");
}

TEST(NamedConstraint, DecodesObjectAndArrayForms) {
  // No entity is given and the result must be Node, so that field has a default. The refusals
  // further down show that kind and node_type have none.
  auto plain = json::decode_text<NamedConstraint>(
      R"({"kind": "Unique", "node_type": "Person", "properties": ["email"]})");
  ASSERT_TRUE(plain.has_value()) << plain.error().text();
  EXPECT_EQ(*plain,
            (NamedConstraint{ConstraintKind::Unique, ConstraintEntity::Node, "Person", {"email"}}));

  // Fields may come in any order, and the unknown extra is skipped together with its array value.
  auto rel = json::decode_text<NamedConstraint>(
      R"({"extra": [1, 2, 3], "entity": "Relationship", "kind": "NotNull",
          "node_type": "KNOWS", "properties": ["since"]})");
  ASSERT_TRUE(rel.has_value()) << rel.error().text();
  EXPECT_EQ(rel->entity, ConstraintEntity::Relationship);
  EXPECT_EQ(rel->kind, ConstraintKind::NotNull);

  // Positions are kind, entity, node_type, properties. The properties are a plain list, so the
  // repeated id stays twice.
  auto array = json::decode_text<NamedConstraint>(R"(["NodeKey", "Node", "Person", ["id", "id"]])");
  ASSERT_TRUE(array.has_value()) << array.error().text();
  EXPECT_EQ(array->properties, (std::vector<std::string>{"id", "id"}));
  EXPECT_EQ(array->kind, ConstraintKind::NodeKey);
}

TEST(NamedConstraint, RefusesWithRecordTexts) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // A short array is reported with the position of the first required element it lacks, not with
  // its own size. ["Unique"] has one element, but entity at position 1 falls back to its default,
  // so node_type at position 2 is the first one lacking and the text says 2. An object that lacks
  // several fields names the first in record order, hence kind before node_type. A field given
  // twice is refused even when both values are equal.
  const std::vector<Case> cases = {
      {"kind twice", R"({"kind": "Unique", "kind": "Unique", "node_type": "P", "properties": []})",
       "duplicate field `kind`"},
      {"kind missing", R"({"entity": "Node", "properties": []})", "missing field `kind`"},
      {"node_type missing", R"({"kind": "Unique", "properties": []})", "missing field `node_type`"},
      {"empty array", "[]", "invalid length 0, expected struct NamedConstraint with 4 elements"},
      {"one element", R"(["Unique"])",
       "invalid length 2, expected struct NamedConstraint with 4 elements"},
      {"two elements", R"(["Unique", "Node"])",
       "invalid length 2, expected struct NamedConstraint with 4 elements"},
      {"three elements", R"(["Unique", "Node", "P"])",
       "invalid length 3, expected struct NamedConstraint with 4 elements"},
      {"five elements", R"(["Unique", "Node", "P", [], 1])", "trailing characters"},
      {"a string", R"("Unique")",
       "invalid type: string \"Unique\", expected struct NamedConstraint"},
      {"null", "null", "invalid type: null, expected struct NamedConstraint"},
      {"property not a string", R"(["Unique", "Node", "P", [1]])",
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<NamedConstraint>(c.input), c.expected);
  }
}

TEST(NamedConstraint, SurplusElementsAreWordedPerInputKind) {
  struct Case {
    Input input;
    std::string expected;
  };
  // Text is read forward, so a surplus element turns up where the closing bracket is due: the 1
  // stands at column 29. The other two inputs are parsed beforehand and their size is known, so
  // they report 5 elements, and no position.
  const std::vector<Case> cases = {
      {Input::Text, "trailing characters at line 1 column 29"},
      {Input::Content, "invalid length 5, expected 4 elements in sequence"},
      {Input::ValueTree, "invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::input_name(c.input));
    EXPECT_EQ(error_text_of<NamedConstraint>(R"(["Unique", "Node", "P", [], 1])", c.input),
              c.expected);
  }
}

TEST(ConstraintNames, LaterNameWinsAndShapeIsChecked) {
  // The two values differ in kind and node_type, so the checks below can tell overwriting from
  // keeping the first.
  json::TextSource source(
      R"({"a": ["Unique", "Node", "P", ["x"]], "a": ["NotNull", "Node", "Q", ["y"]]})");
  auto names = decode_constraint_names(source);
  ASSERT_TRUE(names.has_value()) << names.error().text();
  ASSERT_EQ(names->size(), 1u);
  EXPECT_EQ(names->at("a").node_type, "Q");
  EXPECT_EQ(names->at("a").kind, ConstraintKind::NotNull);

  // An empty map is valid, but null is not accepted in its place.
  EXPECT_EQ(message_of<ConstraintNames>("{}"), "ok");
  EXPECT_EQ(message_of<ConstraintNames>("null"), "invalid type: null, expected a map");
}

TEST(ConstraintSets, OrderAndDeduplicate) {
  // The repeated Person pair is stored once, and City comes first although it was given second.
  json::TextSource pairs_in(R"([["Person", "name"], ["City", "name"], ["Person", "name"]])");
  auto pairs = decode_string_pair_set(pairs_in);
  ASSERT_TRUE(pairs.has_value()) << pairs.error().text();
  EXPECT_EQ(std::vector<TextPair>(pairs->begin(), pairs->end()),
            (std::vector<TextPair>{{"City", "name"}, {"Person", "name"}}));

  // Order goes by byte value, not by alphabet: Z is 0x5A and precedes a, which is 0x61. Person is
  // a prefix of Personal, so the shorter text comes first.
  json::TextSource byte_order_in(R"([["a", "x"], ["Z", "x"], ["Personal", "x"], ["Person", "x"]])");
  auto byte_order = decode_string_pair_set(byte_order_in);
  ASSERT_TRUE(byte_order.has_value());
  std::vector<std::string> firsts;
  for (const auto& p : *byte_order) firsts.push_back(p.first);
  EXPECT_EQ(firsts, (std::vector<std::string>{"Person", "Personal", "Z", "a"}));

  // The property list is part of the element and its order counts, so ["a", "b"] and ["b", "a"]
  // remain two entries. Only the repeated ["a"] collapses: four inputs leave three, sorted by list
  // within the same type.
  json::TextSource unique_in(
      R"([["Person", ["a", "b"]], ["Person", ["a"]], ["Person", ["b", "a"]], ["Person", ["a"]]])");
  auto unique = decode_unique_constraint_set(unique_in);
  ASSERT_TRUE(unique.has_value()) << unique.error().text();
  using Entry = std::pair<std::string, std::vector<std::string>>;
  EXPECT_EQ(
      std::vector<Entry>(unique->begin(), unique->end()),
      (std::vector<Entry>{{"Person", {"a"}}, {"Person", {"a", "b"}}, {"Person", {"b", "a"}}}));

  EXPECT_EQ(message_of<StringPairSet>("[]"), "ok");
  EXPECT_EQ(message_of<UniqueConstraintSet>("[]"), "ok");
}

TEST(ConstraintSets, RefuseMalformedElements) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  // Elements are tuples of exactly two. Too few gives a length error, while a third is met where
  // the bracket should close and reads as trailing characters. One bad element refuses the whole
  // set, and even an empty object is no substitute for an empty array.
  const std::vector<Case> cases = {
      {"pair too short", message_of<StringPairSet>(R"([["Person"]])"),
       "invalid length 1, expected a tuple of size 2"},
      {"pair too long", message_of<StringPairSet>(R"([["Person", "a", "b"]])"),
       "trailing characters"},
      {"unique too short", message_of<UniqueConstraintSet>(R"([["Person"]])"),
       "invalid length 1, expected a tuple of size 2"},
      {"unique too long", message_of<UniqueConstraintSet>(R"([["Person", [], []]])"),
       "trailing characters"},
      {"set as object", message_of<StringPairSet>("{}"), "invalid type: map, expected a sequence"},
      {"element not an array", message_of<StringPairSet>(R"(["Person"])"),
       "invalid type: string \"Person\", expected a tuple of size 2"},
      {"property list not an array", message_of<UniqueConstraintSet>(R"([["P", "a"]])"),
       "invalid type: string \"a\", expected a sequence"},
      {"null set", message_of<StringPairSet>("null"), "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
}

}  // namespace
}  // namespace constraints_tests
}  // namespace tarnel::engine::records

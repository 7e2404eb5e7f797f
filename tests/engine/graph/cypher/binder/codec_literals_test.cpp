/*
 * Exercises property codecs on parsed clauses and result rows, without running a query. A codec
 * list is indexed by property, the resulting map drives the rewriting of literals in the clauses,
 * and the same map decides which result columns are turned back into prefixed text. Rewritten
 * clauses are compared by their rendered text with a second query that already contains the
 * decoded values. The map points into the codec list, so the list must outlive it.
 */
#include "engine/graph/cypher/binder/codec_literals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/parse_cache.h"
#include "engine/graph/cypher/values/membership_set.h"

namespace tarnel::engine::cypher {
namespace codec_literals_tests {
namespace {

// Static because codec maps keep pointers to its elements; a list returned by value would leave
// them dangling. It covers only id, so other properties serve as controls.
const std::vector<PropertyCodec>& codecs() {
  static const std::vector<PropertyCodec> list = {
      PropertyCodec{"id", PropertyCodec::Prefix{"user:", PropertyCodec::ValueType::Integer}}};
  return list;
}

// A text that does not parse is reported together with the text itself and yields no clauses, so
// the remaining cases still run.
std::vector<Clause> parsed(std::string_view text) {
  auto query = parse_cached(text);
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(query->clauses) : std::vector<Clause>{};
}

struct Case {
  const char* name;
  const char* query;
  const char* decoded_as;  // the same query written with the decoded literals
};

TEST(DecodeQueryLiterals, DecodesWhatIsComparedWithOrWrittenToAProperty) {
  // A literal is decoded only where it stands directly against the property: 'user:' + '4' is an
  // expression and stays, as does a comparison inside RETURN. In an IN list the elements are
  // treated one by one, so ['user:2', 'x', n.name] becomes [2, 'x', n.name]. The id of a
  // relationship is left alone even though it has the same property name as the codec.
  const Case cases[] = {
      {"pattern map and WHERE operands in either order",
       "MATCH (n:P {id: 'user:5'}) WHERE n.id = 'user:6' OR 'user:7' <> n.id RETURN n",
       "MATCH (n:P {id: 5}) WHERE n.id = 6 OR 7 <> n.id RETURN n"},
      {"AND, XOR, NOT and IN lists (literals only)",
       "MATCH (n) WHERE NOT n.id = 'user:1' AND (n.id IN ['user:2', 'x', n.name] XOR true) "
       "RETURN n",
       "MATCH (n) WHERE NOT n.id = 1 AND (n.id IN [2, 'x', n.name] XOR true) RETURN n"},
      {"ordering comparisons, other properties and expressions stay",
       "MATCH (n) WHERE n.id >= 'user:1' OR n.other = 'user:2' OR n.id STARTS WITH 'user:3' "
       "OR n.id = 'user:' + '4' RETURN n.id = 'user:5' AS b",
       "MATCH (n) WHERE n.id >= 'user:1' OR n.other = 'user:2' OR n.id STARTS WITH 'user:3' "
       "OR n.id = 'user:' + '4' RETURN n.id = 'user:5' AS b"},
      {"OPTIONAL MATCH and WITH ... WHERE",
       "OPTIONAL MATCH (n {id: 'user:1'}) WITH n WHERE n.id = 'user:2' RETURN n",
       "OPTIONAL MATCH (n {id: 1}) WITH n WHERE n.id = 2 RETURN n"},
      {"relationship pattern maps stay",
       "MATCH (a)-[r {id: 'user:1'}]->(b {id: 'user:2'}) RETURN a",
       "MATCH (a)-[r {id: 'user:1'}]->(b {id: 2}) RETURN a"},
      {"CALL { } bodies", "MATCH (n) CALL { MATCH (m) WHERE m.id = 'user:1' RETURN m } RETURN m",
       "MATCH (n) CALL { MATCH (m) WHERE m.id = 1 RETURN m } RETURN m"},
      {"both parts of a UNION",
       "MATCH (n) WHERE n.id = 'user:1' RETURN n.id UNION MATCH (n) WHERE n.id = 'user:2' "
       "RETURN n.id",
       "MATCH (n) WHERE n.id = 1 RETURN n.id UNION MATCH (n) WHERE n.id = 2 RETURN n.id"},
      {"CREATE node properties, not relationship properties or expressions",
       "CREATE (n:P {id: 'user:5'})-[:R {id: 'user:6'}]->(m:P {id: toUpper('user:7')})",
       "CREATE (n:P {id: 5})-[:R {id: 'user:6'}]->(m:P {id: toUpper('user:7')})"},
      {"SET items of the property", "MATCH (n) SET n.id = 'user:5', n.other = 'user:5'",
       "MATCH (n) SET n.id = 5, n.other = 'user:5'"},
      {"MERGE with ON CREATE and ON MATCH",
       "MERGE (n:P {id: 'user:5'}) ON CREATE SET n.id = 'user:6' ON MATCH SET n.id = 'user:7'",
       "MERGE (n:P {id: 5}) ON CREATE SET n.id = 6 ON MATCH SET n.id = 7"},
      {"texts that do not decode stay", "MATCH (n {id: 'member:1'}) WHERE n.id = 'user:x' RETURN n",
       "MATCH (n {id: 'member:1'}) WHERE n.id = 'user:x' RETURN n"},
  };
  const CodecMap map = codec_map_of(codecs());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Clause> clauses = parsed(c.query);
    // Changes the clauses in place, so each case parses its own.
    decode_query_literals(clauses, map);
    EXPECT_EQ(render_clauses(clauses), render_clauses(parsed(c.decoded_as)));
  }
}

// Gives "user:10" to "user:100" in steps of ten. Ten values are enough for the built set to carry
// an index, which the test below asserts.
std::vector<Value> user_texts() {
  std::vector<Value> values;
  for (int i = 1; i <= 10; ++i) values.push_back(Value::string("user:" + std::to_string(i * 10)));
  return values;
}

// Builds the clause by hand to put finished sets in both places that can hold one, a node's
// property condition and a WHERE predicate. The set on name has the same contents but no codec, so
// it must come through unchanged.
TEST(DecodeQueryLiterals, RebuildsMembershipSetsFromTheDecodedValues) {
  const CodecMap map = codec_map_of(codecs());
  NodePattern node;
  node.variable = "n";
  node.properties.emplace();
  node.properties->emplace("id", PropertyCondition::In{membership_set_build(user_texts())});
  node.properties->emplace("name", PropertyCondition::In{membership_set_build(user_texts())});
  MatchClause match;
  match.patterns.push_back(Pattern{{PatternElement{node}}});
  match.where_clause = WhereClause{Predicate::InLiteralSet{Expression::PropertyAccess{"n", "id"},
                                                           membership_set_build(user_texts())}};
  std::vector<Clause> clauses = {Clause::Match{match}};
  decode_query_literals(clauses, map);

  // The clause was copied into the vector before decoding, so the results are read from there and
  // not from the local match.
  const MatchClause& decoded = clauses[0].as<Clause::Match>()->clause;
  const auto& conditions = *std::get<NodePattern>(decoded.patterns[0].elements[0].kind).properties;
  const MembershipSet& id_set = std::get<PropertyCondition::In>(conditions.at("id").kind).set;
  // Replacing the values alone would not do: an index still built from the old texts could miss 40
  // or still find "user:40". The two lookups check both directions.
  ASSERT_TRUE(id_set.index.has_value());
  EXPECT_TRUE(membership_set_contains(id_set, Value::int64(40)));
  EXPECT_FALSE(membership_set_contains(id_set, Value::string("user:40")));
  // Compares the whole printed form with a set built from the numbers 10 to 100 from the start,
  // which covers more than single lookups can.
  EXPECT_EQ(debug_string(id_set), debug_string(membership_set_build([] {
              std::vector<Value> v;
              for (int i = 1; i <= 10; ++i) v.push_back(Value::int64(i * 10));
              return v;
            }())));
  const MembershipSet& name_set = std::get<PropertyCondition::In>(conditions.at("name").kind).set;
  EXPECT_TRUE(membership_set_contains(name_set, Value::string("user:40")));
  const auto& in_set = std::get<Predicate::InLiteralSet>(decoded.where_clause->predicate.kind);
  EXPECT_TRUE(membership_set_contains(in_set.values, Value::int64(100)));
  // The WHERE set needs its own check because it sits in a predicate, apart from the pattern
  // conditions. The last value, "user:100", must be reachable only as the integer 100.
  EXPECT_FALSE(membership_set_contains(in_set.values, Value::string("user:100")));
}

// One flag is expected per column of the deciding RETURN, true only for a direct read of n.id.
// After WITH n.id AS id, the column id is a plain variable and is not encoded, while n.id beside
// it is. A query without RETURN gives an empty list.
TEST(OutputCodecs, FollowPlainPropertyReadsOfTheLastTopLevelReturn) {
  struct OutputCase {
    const char* name;
    const char* query;
    std::vector<bool> encoded;
  };
  const OutputCase cases[] = {
      {"plain reads, whatever the alias",
       "MATCH (n) RETURN n.id, n.id AS x, n.id + 1, n.name, n, toString(n.id)",
       {true, true, false, false, false, false}},
      {"the last RETURN", "MATCH (n) WITH n.id AS id RETURN id, n.id", {false, true}},
      {"the first part of a UNION",
       "MATCH (n) RETURN n.id AS a UNION MATCH (n) RETURN n.id + 1 AS a",
       {true}},
      {"no RETURN", "MATCH (n) SET n.id = 1", {}},
  };
  const CodecMap map = codec_map_of(codecs());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputCodecs out = output_codecs_of(parsed(c.query), map);
    std::vector<bool> encoded;
    for (const auto& codec : out) encoded.push_back(codec.has_value());
    EXPECT_EQ(encoded, c.encoded);
  }
}

// The row lengths differ on purpose. With codecs for the first and third columns, the one-cell row
// must not be read past its end, and the fourth cell of the last row has no entry and stays
// Int64(6). The text "x" and the null do not fit an integer codec and are kept as they are.
TEST(OutputCodecs, EncodeOnlyTheColumnsThatHaveACodecAndExist) {
  const OutputCodecs out = {codecs()[0], std::nullopt, codecs()[0]};
  std::vector<std::vector<Value>> rows = {
      {Value::int64(1), Value::int64(2), Value::int64(3)},
      {Value::int64(4)},
      {Value::string("x"), Value::int64(5), Value::null(), Value::int64(6)},
  };
  // Encodes in place, so the rows are printed only afterwards.
  encode_result_rows(out, rows);
  std::vector<std::string> shown;
  for (const auto& row : rows) {
    std::string line;
    for (const Value& v : row) line += debug_string(v) + " ";
    shown.push_back(line);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "String(\"user:1\") Int64(2) String(\"user:3\") ",
                       "String(\"user:4\") ",
                       "String(\"x\") Int64(5) Null Int64(6) ",
                   }));
}

TEST(CodecMap, ALaterCodecForTheSamePropertyWins) {
  const std::vector<PropertyCodec> list = {
      PropertyCodec{"id", PropertyCodec::Prefix{"a:", PropertyCodec::ValueType::Integer}},
      PropertyCodec{"id", PropertyCodec::Prefix{"b:", PropertyCodec::ValueType::Integer}}};
  const CodecMap map = codec_map_of(list);
  ASSERT_EQ(map.size(), 1u);
  // Compares addresses, not contents: the entry must be the caller's own second codec and not a
  // copy.
  EXPECT_EQ(map.at("id"), &list[1]);
}

}  // namespace
}  // namespace codec_literals_tests
}  // namespace tarnel::engine::cypher

// Property value codecs through the read entry, on a graph written by the fixture writer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/property_codec.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace codec_execute_read_tests {
namespace {

// Person nodes with ids 1, 2, 7, 42 (names Ann, Bob, Cy, Ada), and one Pet with id 1.
std::shared_ptr<DirGraph> people_graph() {
  fixtures::ContainerDescription g;
  // The name goes in twice, as a field of the node itself and as the property "name". Queries here
  // read it as n.name, which is also the property that the second codec covers.
  const auto add = [&g](std::string type, std::int64_t id, std::string name) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(id), Value::string(name), type, {{"name", Value::string(name)}}});
  };
  add("Person", 1, "Ann");
  add("Person", 2, "Bob");
  add("Person", 7, "Cy");
  add("Person", 42, "Ada");
  add("Pet", 1, "Rex");
  // The graph is written to container bytes and loaded again, so the queries run on a graph that
  // came through the reader. The temporary container lives until the end of this statement, which
  // keeps the span valid during the call.
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

const DirGraph& graph() {
  // Built on first use and then shared by the tests of this file, so no test may change it. The
  // static pointer also keeps the graph alive behind the returned reference.
  static const std::shared_ptr<DirGraph> g = people_graph();
  return *g;
}

PropertyCodec prefix(std::string property, std::string text, PropertyCodec::ValueType type) {
  return PropertyCodec{std::move(property), PropertyCodec::Prefix{std::move(text), type}};
}

// The two codecs differ in the stored type: 'user:42' stands for the integer 42, while 'name:Ada'
// stands for the string Ada. The list is static because callers hand its address to run().
const std::vector<PropertyCodec>& user_codecs() {
  static const std::vector<PropertyCodec> codecs = {
      prefix("id", "user:", PropertyCodec::ValueType::Integer),
      prefix("name", "name:", PropertyCodec::ValueType::String)};
  return codecs;
}

// Turns a result into one line per row, with cells joined by " | ". Strings print in quotes, so
// the number 42 and the text "42" stay distinct in the expectations. A failed query gives a single
// "error: " line, which keeps it from looking like an empty result. A null codecs pointer runs the
// query without codecs.
std::vector<std::string> run(std::string_view text, const std::vector<PropertyCodec>* codecs) {
  ExecuteOptions options;
  options.property_codecs = codecs;
  auto result = execute_read(graph(), text, options);
  if (!result) return {"error: " + fmt_engine_error(result.error())};
  std::vector<std::string> rows;
  for (const auto& row : result->rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    rows.push_back(line);
  }
  return rows;
}

struct Case {
  const char* name;
  const char* query;
  // Compared exactly and in order. Cases with several rows therefore use ORDER BY or rely on the
  // parts of a UNION coming in sequence.
  std::vector<std::string> rows;
};

// In the first case 'user:42' is decoded to 42, which matches Ada's stored id, and the returned
// name is encoded to "name:Ada". An ordering comparison keeps the text 'user:1', and comparing
// integer ids with a text gives no rows.
TEST(ExecuteReadCodecs, DecodesLiteralsAndEncodesPlainPropertyColumns) {
  // In the last two cases the choice is made per column from the first part alone. With n.id
  // first, the second part's computed 7 + 0 still prints as "user:7"; with n.id + 0 first, the
  // second part's plain n.id prints as 7.
  const Case cases[] = {
      {"equality, property on the left",
       "MATCH (n:Person) WHERE n.id = 'user:42' RETURN n.name",
       {"\"name:Ada\""}},
      {"equality, property on the right",
       "MATCH (n:Person) WHERE 'user:42' = n.id RETURN n.id",
       {"\"user:42\""}},
      {"inequality",
       "MATCH (n:Person) WHERE n.id <> 'user:42' RETURN n.id ORDER BY n.id",
       {"\"user:1\"", "\"user:2\"", "\"user:7\""}},
      {"an ordering comparison is not decoded",
       "MATCH (n:Person) WHERE n.id > 'user:1' RETURN n.id",
       {}},
      {"a pattern property map",
       "MATCH (n:Person {id: 'user:7'}) RETURN n.name AS who",
       {"\"name:Cy\""}},
      {"an IN list",
       "MATCH (n:Person) WHERE n.id IN ['user:2', 'user:7', 'x'] RETURN n.id "
       "ORDER BY n.id",
       {"\"user:2\"", "\"user:7\""}},
      {"a long IN list (indexed set)",
       "MATCH (n:Person) WHERE n.id IN ['user:42', 'user:3', 'user:4', 'user:5', 'user:6', "
       "'user:8', 'user:9', 'user:10', 'user:11', 'user:12'] RETURN n.id",
       {"\"user:42\""}},
      {"a text that does not decode matches nothing",
       "MATCH (n:Person {id: 'member:42'}) "
       "RETURN n.id",
       {}},
      {"an expression column is not encoded",
       "MATCH (n:Person {id: 'user:42'}) RETURN n.name + '' AS a, toString(n.name) AS b, n.id",
       {"\"Ada\" | \"Ada\" | \"user:42\""}},
      {"a computed number is not encoded",
       "MATCH (n:Person {id: 'user:42'}) RETURN n.id + 0",
       {"42"}},
      {"a property of another variable in a subquery",
       "MATCH (n:Person {id: 'user:42'}) CALL { MATCH (m:Person) WHERE m.id = 'user:1' RETURN m } "
       "RETURN m.name",
       {"\"name:Ann\""}},
      {"every part of a UNION is decoded",
       "MATCH (n:Person) WHERE n.id = 'user:1' RETURN n.id UNION MATCH (n:Person) WHERE n.id = "
       "'user:2' RETURN n.id",
       {"\"user:1\"", "\"user:2\""}},
      {"the first part's RETURN decides the encoded columns for every part",
       "MATCH (n:Person {id: 'user:1'}) RETURN n.id AS v UNION MATCH (n:Person {id: 'user:7'}) "
       "RETURN n.id + 0 AS v",
       {"\"user:1\"", "\"user:7\""}},
      {"and an unencoded first column stays unencoded in every part",
       "MATCH (n:Person {id: 'user:1'}) RETURN n.id + 0 AS v UNION MATCH (n:Person {id: "
       "'user:7'}) RETURN n.id AS v",
       {"1", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.query, &user_codecs()), c.rows);
  }
}

// A null pointer and an empty list must both mean that nothing is decoded or encoded. The text
// 'user:42' then never equals the integer 42, and an id that is found comes back as the bare
// number.
TEST(ExecuteReadCodecs, WithoutCodecsTheTextsStayTexts) {
  EXPECT_EQ(run("MATCH (n:Person) WHERE n.id = 'user:42' RETURN n.id", nullptr),
            std::vector<std::string>{});
  const std::vector<PropertyCodec> none;
  EXPECT_EQ(run("MATCH (n:Person) WHERE n.id = 42 RETURN n.id", &none),
            std::vector<std::string>{"42"});
}

// Only the second entry is in force for id. 'user:7' decodes to 7 and the result is encoded with
// "user:" again, while 'member:7' stays a text and matches no id.
TEST(ExecuteReadCodecs, ALaterCodecForTheSamePropertyWins) {
  const std::vector<PropertyCodec> codecs = {
      prefix("id", "member:", PropertyCodec::ValueType::Integer),
      prefix("id", "user:", PropertyCodec::ValueType::Integer)};
  EXPECT_EQ(run("MATCH (n:Person) WHERE n.id = 'user:7' RETURN n.id", &codecs),
            std::vector<std::string>{"\"user:7\""});
  EXPECT_EQ(run("MATCH (n:Person) WHERE n.id = 'member:7' RETURN n.id", &codecs),
            std::vector<std::string>{});
}

// The order of the runs matters: the lookup after the first run must find nothing, and only the
// later run without codecs may fill the entry. The alias "kept" makes this text differ from the
// other queries here, so none of them can have cached it earlier.
TEST(ExecuteReadCodecs, DecodesTheCallersCopyAndKeepsThePlanOutOfTheCache) {
  const std::string text = "MATCH (n:Person) WHERE n.id = 'user:2' RETURN n.id AS kept";
  const DirGraph& g = graph();
  // Has to equal the key that execute_read builds, or the check for a missing entry would pass for
  // the wrong reason. The successful lookup further down proves that it does.
  const PlanCacheKey key{g.graph_number, g.generation, g.schema_locked, false,
                         hash_query_text(text)};
  EXPECT_EQ(run(text, &user_codecs()), std::vector<std::string>{"\"user:2\""});
  EXPECT_FALSE(process_plan_cache().lookup(key, text).has_value());
  // The parse cache still holds the text as written: without codecs nothing matches, and that
  // plan may be cached.
  EXPECT_EQ(run(text, nullptr), std::vector<std::string>{});
  // This entry comes from the run without codecs, whose plan compares with the raw text and finds
  // no rows. If the last run picked it up, it would return nothing instead of "user:2".
  EXPECT_TRUE(process_plan_cache().lookup(key, text).has_value());
  // A cached plan is not used while codecs are given.
  EXPECT_EQ(run(text, &user_codecs()), std::vector<std::string>{"\"user:2\""});
}

}  // namespace
}  // namespace codec_execute_read_tests
}  // namespace tarnel::engine::cypher

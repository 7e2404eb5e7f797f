/*
 * Checks the per-property summary of a node type: value type, filled count, distinct count, a few
 * values, an example and whether the figures are estimates. The fixture fills a graph with a small
 * varied type and a large regular one, entering nodes in both the backend and the type index. The
 * tests turn each description into one line of text and compare the lines, for full scans, for
 * samples and for an unknown type.
 */
#include "engine/graph/introspection/describe_node_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine {
namespace describe_node_type_tests {
namespace {

using Properties = std::vector<std::pair<std::string, Value>>;

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, and the
// caller goes on with the next node.
void add_described_node(DirGraph& graph, const std::string& type, Value id, Value title,
                        const Properties& properties) {
  OwnProperties own;
  for (const auto& [name, value] : properties) {
    // Node records hold interned keys, so names have to go through this graph's own interner.
    const auto key = graph.interner.intern(name);
    ASSERT_TRUE(key.has_value());
    own.emplace(*key, value);
  }
  const auto type_key = graph.interner.intern(type);
  ASSERT_TRUE(type_key.has_value());
  const auto node =
      backend_add_node(graph.backend, NodeRecord(std::move(id), std::move(title), *type_key, own));
  ASSERT_TRUE(node.has_value());
  // The test enters the node in the type index itself, under the type's name, using the id the
  // backend gave it.
  auto& chunks = graph.type_index.live[type];
  if (chunks.empty()) chunks.push_back(std::make_shared<const std::vector<std::uint32_t>>());
  // Chunks point to const vectors and cannot be appended to. The last one is copied, extended and
  // swapped in, so anyone still holding the old chunk sees no change.
  auto grown = std::make_shared<std::vector<std::uint32_t>>(*chunks.back());
  grown->push_back(*node);
  chunks.back() = std::move(grown);
}

// Person 0..5: ids 1..6, titles "p0".."p5"; age on every node (three distinct values); name on
// four; score Int64 on two and Float64 on one; note null everywhere; key a unique id on three.
// Big 6..1005: ids, no titles, flag on every node (two values), half on the even ones.
void fill_described_graph(DirGraph* graph) {
  for (int i = 0; i < 6; ++i) {
    // Ages run 30, 31, 32 and repeat, giving three distinct values on six nodes. The null note is
    // stored on purpose, to see how a property without any value is described.
    Properties properties = {{"age", Value::int64(30 + i % 3)}, {"note", Value::null()}};
    if (i < 4) properties.emplace_back("name", Value::string(i % 2 == 0 ? "Ann" : "Bo"));
    if (i < 2) properties.emplace_back("score", Value::int64(i));
    // Mixes a second numeric type into score; the description is still expected to say Int64 and
    // to count 0, 1 and 2.5 as three distinct values.
    if (i == 2) properties.emplace_back("score", Value::float64(2.5));
    if (i < 3) properties.emplace_back("key", Value::unique_id(static_cast<std::uint32_t>(i)));
    add_described_node(*graph, "Person", Value::int64(i + 1),
                       Value::string("p" + std::to_string(i)), properties);
  }
  for (int i = 0; i < 1000; ++i) {
    Properties properties = {{"flag", Value::boolean(i % 2 == 0)}};
    if (i % 2 == 0) properties.emplace_back("half", Value::int64(i));
    // The null title yields no title line in the results for this type, whereas a null ordinary
    // property such as note does get a line.
    add_described_node(*graph, "Big", Value::int64(i), Value::null(), properties);
  }
}

std::string texts(const std::vector<Value>& values) {
  std::string out;
  for (const Value& v : values) out += (out.empty() ? "" : ",") + format_value(v, "%Y-%m-%d");
  return out;
}

// name type non_null distinct [values] example approx
std::string line(const PropertyDescription& d) {
  // The example prints as "-" when there is none, and " approx" is added only for estimated
  // figures, so an exact result has no suffix.
  return d.name + " " + d.value_type + " " + std::to_string(d.non_null) + " " +
         std::to_string(d.distinct) + " [" + texts(d.values) + "] " +
         (d.example ? format_value(*d.example, "%Y-%m-%d") : "-") + (d.approx ? " approx" : "");
}

class DescribeNodeType : public ::testing::Test {
 protected:
  void SetUp() override { fill_described_graph(&graph_); }
  // Built anew for each test, before SetUp fills it, so tests share no graph.
  DirGraph graph_ = new_graph();
};

TEST_F(DescribeNodeType, DescribesEveryPropertyOfAScannedType) {
  // The 2 caps the listed values, not the distinct count: age shows [30,31] but counts 3. With
  // sampling off, the sample size has no effect.
  const auto described = describe_node_type(graph_, "Person", 2, false, 20000);
  ASSERT_TRUE(described.has_value()) << fmt_engine_error(described.error());
  std::vector<std::string> lines;
  for (const auto& d : *described) lines.push_back(line(d));
  const std::vector<std::string> expected = {
      "age Int64 6 3 [30,31] 30",
      "id Int64 6 6 [1,2] 1",
      "key uniqueid 3 3 [0,1] 0",
      "name String 4 2 [\"Ann\",\"Bo\"] \"Ann\"",
      "note Null 0 0 [] -",
      "score Int64 3 3 [0,1] 0",
      "title String 6 6 [\"p0\",\"p1\"] \"p0\"",
  };
  // The order matters too: lines come sorted by name, with id and title placed among the ordinary
  // properties.
  EXPECT_EQ(lines, expected);
}

TEST_F(DescribeNodeType, SamplesALargeTypeAtEvenStrides) {
  struct Case {
    std::string name;
    bool sample;
    std::size_t sample_size;
    std::vector<std::string> expected;
  };
  // Sampling starts only when the type has more nodes than the sample size, so 1000 of 1000 is
  // still exact. In a sample, the filled count is scaled to the whole type: half is found on 2 of
  // 3 nodes, and 2 * 1000 / 3 rounds to 667. The distinct count is not scaled, so id shows 100 or
  // 3 instead of 1000.
  const std::vector<Case> cases = {
      {"scanned whole",
       false,
       100,
       {"flag Boolean 1000 2 [true,false] true", "half Int64 500 500 [0,2] 0",
        "id Int64 1000 1000 [0,1] 0"}},
      {"sample asked for but the type is small enough",
       true,
       1000,
       {"flag Boolean 1000 2 [true,false] true", "half Int64 500 500 [0,2] 0",
        "id Int64 1000 1000 [0,1] 0"}},
      // Positions 0, 10, 20, ...: every sampled node is even, so half seems filled everywhere.
      {"a sample of 100",
       true,
       100,
       {"flag Boolean 1000 1 [true] true approx", "half Int64 1000 100 [0,10] 0 approx",
        "id Int64 1000 100 [0,10] 0 approx"}},
      // Positions 0, 333, 666: two of three nodes hold half.
      {"a sample of 3",
       true,
       3,
       {"flag Boolean 1000 2 [true,false] true approx", "half Int64 667 2 [0,666] 0 approx",
        "id Int64 1000 3 [0,333] 0 approx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto described = describe_node_type(graph_, "Big", 2, c.sample, c.sample_size);
    ASSERT_TRUE(described.has_value()) << fmt_engine_error(described.error());
    std::vector<std::string> lines;
    for (const auto& d : *described) lines.push_back(line(d));
    EXPECT_EQ(lines, c.expected);
  }
}

TEST_F(DescribeNodeType, RefusesATypeTheIndexDoesNotKnow) {
  const auto described = describe_node_type(graph_, "Ghost", 32, false, 20000);
  ASSERT_FALSE(described.has_value());
  const auto* schema = described.error().as<EngineError::Schema>();
  // Has to stop the test on null, because the next line reads through the pointer.
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->message, "Node type 'Ghost' not found");
  // The stored message is bare; the "Schema error: " prefix is added when the error is formatted.
  EXPECT_EQ(fmt_engine_error(described.error()), "Schema error: Node type 'Ghost' not found");
}

}  // namespace
}  // namespace describe_node_type_tests
}  // namespace tarnel::engine

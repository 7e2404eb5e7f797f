/*
 * Writes one graph in two forms, runs a fixed list of read queries on both and compares the
 * answers as text. typed_graph describes either form, write_container and load turn it into an
 * open graph, and rows_text flattens a result to one string. The form with column sections gives
 * the expected text; the other is loaded once per storage mode and must match it. Since strings
 * are compared, row order counts, so each query gives a single row or sorts its rows.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/io/container/map_columns_fixture.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/container_writer.h"

// Queries over a container whose node types have no column sections, so that the loader moves
// their maps into column stores, against the same graph written with column sections.
namespace tarnel::engine {
namespace map_node_queries_tests {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerNode;
using fixtures::PackedRecord;
using map_columns_fixture::load;
using map_columns_fixture::Props;
using map_columns_fixture::show;
using map_columns_fixture::store_of_type;

// A row holding two values becomes [v;w;] and rows follow each other with no separator. A query
// that fails is reported here and yields an empty string, and so does a query that finds no rows,
// so the caller has to rule out the empty string itself.
std::string rows_text(const DirGraph& g, const std::string& query) {
  auto result = cypher::execute_read(g, query, {});
  EXPECT_TRUE(result.has_value()) << query;
  if (!result) return {};
  std::string out;
  for (const auto& row : result->rows) {
    out += "[";
    for (const Value& v : row) out += show(v) + ";";
    out += "]";
  }
  return out;
}

// The typed part of the graph written twice: with the properties in the topology only, and with a
// column section per type as well. Queries answer the same on both files and both storage modes.
ContainerDescription typed_graph(bool with_sections) {
  ContainerDescription g;
  std::vector<std::optional<std::int64_t>> ids, ages;
  std::vector<std::optional<double>> scores;
  std::vector<std::optional<std::string>> titles, names;
  std::vector<std::optional<bool>> actives;
  // The four moduli put the gaps in different rows: node 2 has age 14, score 0.5 and active true
  // but no name, while node 0 lacks just its age. Age and active are never missing together,
  // because i % 6 == 5 implies i % 3 == 2, so no P node is without properties.
  for (std::int64_t i = 0; i < 40; ++i) {
    Props props;
    const std::optional<std::int64_t> age =
        i % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(i * 7 % 50);
    const std::optional<double> score =
        i % 4 == 1 ? std::nullopt : std::optional<double>(static_cast<double>(i) / 4);
    const std::optional<std::string> name =
        i % 5 == 2 ? std::nullopt : std::optional<std::string>("p" + std::to_string(i % 9));
    const std::optional<bool> active = i % 6 == 5 ? std::nullopt : std::optional<bool>(i % 2 == 0);
    if (name) props.emplace_back("name", Value::string(*name));
    if (age) props.emplace_back("age", Value::int64(*age));
    if (score) props.emplace_back("score", Value::float64(*score));
    if (active) props.emplace_back("active", Value::boolean(*active));
    const std::string title = "t" + std::to_string(i);
    g.nodes.push_back(ContainerNode{Value::int64(i), Value::string(title), i < 30 ? "P" : "Q",
                                    with_sections ? Props{} : props});
    // A missing value is pushed as nullopt rather than skipped, so that entry k of each vector
    // belongs to the same P node and all six vectors have 30 entries.
    if (i < 30) {
      ids.push_back(i);
      titles.push_back(title);
      ages.push_back(age);
      scores.push_back(score);
      names.push_back(name);
      actives.push_back(active);
    }
  }
  // Q keeps its maps in both files.
  for (std::size_t n = 30; n < 40; ++n) {
    // This replaces what the loop stored for nodes 30 to 39, which differs between the two forms,
    // so Q reads the same in both. Node 31 ends up with age 31 and no name.
    g.nodes[n]->properties = {{"age", Value::int64(static_cast<std::int64_t>(n))}};
  }
  // The two TO edges reach one node of each type: node 0 leads to node 31, a Q with age 31, and
  // node 2 leads to node 0, a P whose age is missing.
  g.edges.push_back(fixtures::ContainerEdge{0, 31, "TO", {}});
  g.secondary_labels = fixtures::secondary_labels_payload({{"Extra", {0, 5, 31}}});
  g.edges.push_back(fixtures::ContainerEdge{2, 0, "TO", {}});
  if (with_sections) {
    g.column_sections.push_back(
        {"P",
         {PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
          PackedRecord{"__title__", "string", fixtures::packed_string(titles)},
          PackedRecord{"name", "string", fixtures::packed_string(names)},
          PackedRecord{"age", "int64", fixtures::packed_int64(ages)},
          PackedRecord{"score", "float64", fixtures::packed_float64(scores)},
          PackedRecord{"active", "bool", fixtures::packed_bool(actives)}},
         {{"name", "string"}, {"age", "int64"}, {"score", "float64"}, {"active", "bool"}},
         {}});
  }
  return g;
}

TEST(ColumnariseMapNodes, AnswersAgreeWithTheSameGraphWrittenWithColumnSections) {
  const std::vector<std::string> queries = {
      "MATCH (p:P) RETURN p.id, p.title, p.name, p.age, p.score, p.active ORDER BY p.id",
      "MATCH (p:P) RETURN properties(p), keys(p), labels(p) ORDER BY p.id",
      "MATCH (p:P) RETURN p ORDER BY p.id",
      "MATCH (p:P) WHERE p.name STARTS WITH 'p1' RETURN count(p)",
      "MATCH (p:P) WHERE p.age > 10 AND NOT p.active RETURN p.id ORDER BY p.id",
      "MATCH (p:P) WHERE p.score IS NULL OR p.name = 'p3' RETURN p.id ORDER BY p.id",
      "MATCH (p:P) RETURN p.name AS n, count(*) AS c ORDER BY n SKIP 1 LIMIT 4",
      "MATCH (p:P) RETURN count(DISTINCT p.name), avg(p.age), sum(p.score)",
      "MATCH (p:P) WHERE p.title = 't7' RETURN p.id",
      "MATCH (p:P)-[:TO]->(q) RETURN p.name, q.age, q.title ORDER BY p.id",
      "MATCH (q:Q) RETURN q.age, q.title ORDER BY q.id",
      "MATCH (n:Extra) RETURN n.id, labels(n), n.age, n.name ORDER BY n.id",
  };
  auto with = load(fixtures::write_container(typed_graph(true)));
  ASSERT_TRUE(with) << with.error().message;
  for (const auto mode : {std::optional<StorageMode>(), std::optional(StorageMode::Mapped)}) {
    SCOPED_TRACE(mode ? "mapped" : "memory");
    auto without = load(fixtures::write_container(typed_graph(false)), mode);
    ASSERT_TRUE(without) << without.error().message;
    // Without this check the comparison would also pass if P had stayed in maps, and the column
    // store would go untested.
    ASSERT_NE(store_of_type(**without, "P"), nullptr);
    for (const std::string& q : queries) {
      SCOPED_TRACE(q);
      const std::string expected = rows_text(**with, q);
      // Two failed or empty results would compare equal, so the reference answer must hold at
      // least one row.
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(rows_text(**without, q), expected);
    }
  }
}

}  // namespace
}  // namespace map_node_queries_tests
}  // namespace tarnel::engine

/*
 * Checks how rows that bind a variable to nodes become a filter from node to row position, and
 * when such a filter covers an embedding store. The fixture opens a small in-memory graph with
 * four embedded documents and two notes, then builds an executor on it. A helper runs the resolver
 * on hand-written rows and flattens the outcome to one string, so a table of cases can compare
 * order, positions and coverage together.
 */
#include "engine/graph/cypher/exec/retrieval/population_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "tests/engine/graph/cypher/exec/retrieval/vector_test_graph.h"

namespace tarnel::engine::cypher {
namespace population_filter_tests {
namespace {

// Docs 0 to 3 hold slots 0 to 3; nodes 4 and 5 are notes.
class PopulationFilterTest : public ::testing::Test {
 protected:
  PopulationFilterTest() {
    vector_test::Docs docs;
    docs.vectors = {{1, 0}, {0, 1}, {1, 1}, {-1, 0}};
    docs.notes = 2;
    graph_ = vector_test::open_docs(docs, vector_test::Backend::Memory, dir_);
    executor_ = new_cypher_executor(*graph_, params_, Deadline::none());
  }

  const EmbeddingStore& store() const { return graph_->embedding_stores.at({"Doc", "emb"}); }

  // "none", or "aligned"/"keyed" with node:position pairs in node order.
  std::string keys(const std::vector<std::vector<std::pair<std::string, std::uint32_t>>>& rows) {
    std::vector<ResultRow> built;
    for (const auto& bindings : rows) {
      ResultRow row;
      for (const auto& [name, node] : bindings) bindings_insert_node(row.node_bindings, name, node);
      built.push_back(std::move(row));
    }
    // Each case has to bind "n" in its first row, because that node is handed to the resolver
    // separately from the rows.
    const std::uint32_t* first = built.front().node_binding("n");
    EXPECT_NE(first, nullptr);
    const auto filter = resolve_vector_keys(*executor_, "n", "Doc", store(), *first, built);
    if (!filter) return "none";
    EXPECT_FALSE(filter->whole);
    // Copying into a std::map sorts the pairs by node, so the expected text does not depend on the
    // iteration order of the filter's own container.
    std::map<std::uint32_t, std::uint32_t> ordered(filter->keyed.positions.begin(),
                                                   filter->keyed.positions.end());
    std::string out = filter->keyed.aligned ? "aligned" : "keyed";
    for (const auto& [node, position] : ordered) {
      out += " " + std::to_string(node) + ":" + std::to_string(position);
    }
    return out + (filter_covers_store(store(), *filter) ? " covers" : "");
  }

  // Members are destroyed in reverse order: the executor goes before the graph and parameters it
  // was built from, and the graph before the directory it was opened with.
  fixtures::FixtureDir dir_;
  QueryParams params_;
  std::shared_ptr<DirGraph> graph_;
  std::unique_ptr<CypherExecutor> executor_;
};

TEST_F(PopulationFilterTest, KeysEveryRowsNodeToItsPosition) {
  using R = std::vector<std::pair<std::string, std::uint32_t>>;
  // In "another order" the rows hold nodes 2, 0, 3, 1, so node 0 sits at position 1 and the text
  // starts "0:1 1:3". "aligned" needs the store's order and all of its nodes: the prefix 0, 1 is
  // in order yet still comes out keyed. One unsuitable row is enough to give no filter for the
  // whole input.
  const struct {
    const char* name;
    std::vector<R> rows;
    std::string expected;
  } cases[] = {
      {"the store's order",
       {{{"n", 0}}, {{"n", 1}}, {{"n", 2}}, {{"n", 3}}},
       "aligned 0:0 1:1 2:2 3:3 covers"},
      {"another order",
       {{{"n", 2}}, {{"n", 0}}, {{"n", 3}}, {{"n", 1}}},
       "keyed 0:1 1:3 2:0 3:2 covers"},
      {"a subset", {{{"n", 3}}, {{"n", 1}}}, "keyed 1:1 3:0"},
      {"the order's prefix", {{{"n", 0}}, {{"n", 1}}}, "keyed 0:0 1:1"},
      {"other bindings alongside", {{{"m", 5}, {"n", 1}}, {{"n", 2}, {"m", 4}}}, "keyed 1:0 2:1"},
      {"a repeated node", {{{"n", 0}}, {{"n", 1}}, {{"n", 0}}}, "none"},
      {"a node of another type", {{{"n", 0}}, {{"n", 4}}}, "none"},
      {"a row without the variable", {{{"n", 0}}, {{"m", 1}}}, "none"},
      {"a node beyond the graph", {{{"n", 0}}, {{"n", 99}}}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys(c.rows), c.expected);
  }
}

TEST_F(PopulationFilterTest, CoverageOfTheStore) {
  EXPECT_TRUE(filter_covers_store(store(), PopulationFilter::make_whole()));
  PopulationFilter::Keyed keyed;
  // Four entries match the store's four slots in number, but node 7 stands where node 3 should be,
  // so coverage cannot be decided by counting. Once node 3 is added, the extra node 7 does no
  // harm.
  keyed.positions = {{0, 0}, {1, 1}, {2, 2}, {7, 3}};
  EXPECT_FALSE(filter_covers_store(store(), PopulationFilter::make_keyed(keyed)));
  keyed.positions.emplace(3, 4);
  EXPECT_TRUE(filter_covers_store(store(), PopulationFilter::make_keyed(keyed)));
  keyed.positions.clear();
  // With the positions cleared, the aligned flag alone has to establish coverage.
  keyed.aligned = true;
  EXPECT_TRUE(filter_covers_store(store(), PopulationFilter::make_keyed(keyed)));
  // A default-constructed store asks for no nodes, so even an empty keyed filter covers it.
  EXPECT_TRUE(filter_covers_store(EmbeddingStore{}, PopulationFilter::make_keyed({})));
}

}  // namespace
}  // namespace population_filter_tests
}  // namespace tarnel::engine::cypher

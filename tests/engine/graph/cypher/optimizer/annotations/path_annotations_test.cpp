/*
 * Checks three optimizer passes that set hints on relationship patterns, by counting how often a
 * hint appears in the plan text that plan_after_row returns for a pass. The expected counts follow
 * from the query shape and, for the endpoint check, from the connection metadata that trade_graph
 * can write or omit. The last test runs queries with and without the passes and expects equal
 * rows, since a hint may change how a match is done but not what it returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/optimizer/annotations/fast_var_length_paths.h"
#include "tests/engine/graph/cypher/optimizer/pass_runner.h"
#include "tests/engine/graph/cypher/optimizer/planner_graph.h"

namespace tarnel::engine::cypher {
namespace path_annotations_tests {
namespace {

using testing::occurrences;
using testing::plan_after_row;

// Person 0-1, Company 2, Shop 3; WORKS_AT always ends at a Company, SELLS at a Company or a Shop.
std::shared_ptr<DirGraph> trade_graph(bool with_metadata) {
  fixtures::ContainerDescription g;
  testing::add_node(g, "Person", 1, {{"name", Value::string("Ann")}});
  testing::add_node(g, "Person", 2, {{"name", Value::string("Bob")}});
  testing::add_node(g, "Company", 1, {{"name", Value::string("Acme")}});
  testing::add_node(g, "Shop", 1, {{"name", Value::string("Corner")}});
  // Endpoints are node positions, not ids: 2 is the Company and 3 the Shop, though both have id 1.
  testing::add_edge(g, 0, 2, "WORKS_AT");
  testing::add_edge(g, 1, 2, "WORKS_AT");
  testing::add_edge(g, 0, 2, "SELLS");
  testing::add_edge(g, 1, 3, "SELLS");
  testing::add_edge(g, 0, 1, "KNOWS");
  if (with_metadata) {
    // Built in place from a view: g++ 12 misreads the move of a string temporary here as an
    // out-of-bounds copy.
    constexpr std::string_view kConnectionTypes =
        R"("connection_type_metadata":{)"
        R"("WORKS_AT":{"source_types":["Person"],"target_types":["Company"]},)"
        R"("SELLS":{"source_types":["Person"],"target_types":["Company","Shop"]},)"
        R"("KNOWS":{"source_types":["Person"],"target_types":["Person"]}})";
    g.extra_metadata.emplace_back(kConnectionTypes);
  }
  return testing::open_container(g);
}

const DirGraph& trade() {
  static const auto graph = trade_graph(true);
  return *graph;
}

// The expected number is a count of hints, not a flag: a two-hop pattern can expect 2.
struct Case {
  const char* query;
  std::size_t marked;
};

// The needle carries the value as well as the field name, so a relationship whose hint has the
// other value adds nothing to the count.
void expect_marks(std::string_view row, std::string_view needle, const std::vector<Case>& cases,
                  const DirGraph& graph) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(occurrences(plan_after_row(row, c.query, graph), needle), c.marked);
  }
}

// The trail of a variable-length hop can be dropped where repeated end nodes do not change the
// answer: under DISTINCT, min or EXISTS, but not under count(*) or COUNT, where each trail is a
// row. A named relationship or path needs the trail itself. A following hop needs it when it could
// repeat a relationship, so [:KNOWS*] before [:KNOWS] keeps it and before [:WORKS_AT] does not. A
// minimum of 2 keeps it too, since a node one hop away may also be reached in two.
TEST(MarkFastVarLengthPaths, ClearsPathInfoWhereRowsAreDeduplicated) {
  expect_marks("mark_fast_var_length_paths", "needs_path_info: false",
               {
                   {"MATCH (a)-[*1..5]->(b) RETURN DISTINCT b", 1},
                   {"MATCH (a)-[r*1..5]->(b) RETURN DISTINCT b", 0},
                   {"MATCH (a)-[*2..5]->(b) RETURN DISTINCT b", 0},
                   {"MATCH (a)-[*0..3]->(b) RETURN DISTINCT b", 1},
                   {"MATCH (a)-[:KNOWS*]->(b)-[:WORKS_AT]->(c) RETURN count(DISTINCT c)", 1},
                   {"MATCH (a)-[:KNOWS*]->(b)-[:KNOWS]->(c) RETURN count(DISTINCT c)", 0},
                   {"MATCH (a)-[:KNOWS*]->(b)-->(c) RETURN count(DISTINCT c)", 0},
                   {"MATCH (a)-[*]->(b) RETURN b, count(*)", 0},
                   {"MATCH (a)-[*]->(b) RETURN b", 0},
                   {"MATCH (a)-[*]->(b) RETURN min(b.x)", 1},
                   {"MATCH (a)-[*]->(b) RETURN collect(DISTINCT b)", 1},
                   {"MATCH (a)-[*]->(b) RETURN DISTINCT b, max(b.x)", 1},
                   {"MATCH (a)-[*]->(b) RETURN DISTINCT b, count(b)", 0},
                   {"MATCH (a)-[*]->(b) WITH b RETURN DISTINCT b", 0},
                   {"MATCH (a)-[*]->(b) WITH DISTINCT b RETURN b", 1},
                   {"MATCH (a)-[*]->(b) WHERE b.x = 1 UNWIND [1] AS i MATCH (b)-->(c) "
                    "RETURN DISTINCT c",
                    1},
                   {"MATCH p = (a)-[*]->(b) RETURN DISTINCT b", 0},
                   {"MATCH (a) WHERE EXISTS { (a)-[*]->(:X) } RETURN a", 1},
                   {"MATCH p = (a)-->(b) WHERE EXISTS { (a)-[*]->() } RETURN p", 1},
                   {"MATCH (a) RETURN COUNT { (a)-[*]->() } AS c", 0},
                   {"MATCH (a) RETURN a ORDER BY EXISTS { (a)-[*]->() }", 1},
                   {"MATCH (a) RETURN COUNT { (a)-->(b) WHERE EXISTS { (b)-[*]->() } } AS c", 1},
               },
               trade());
}

TEST(MarkFastVarLengthPaths, DuplicateInsensitiveAggregates) {
  struct Agg {
    const char* item;
    bool insensitive;
  };
  // For the values 1, 1, 2 the minimum stays 1 once the repeat is dropped, while the count falls
  // from 3 to 2. sum(DISTINCT n.x) is expected to be false, so DISTINCT alone does not qualify an
  // aggregate, and n.x is no aggregate at all.
  const std::vector<Agg> cases = {{"min(n.x)", true},           {"max(n.x)", true},
                                  {"count(DISTINCT n)", true},  {"collect(DISTINCT n)", true},
                                  {"count(n)", false},          {"collect(n)", false},
                                  {"sum(DISTINCT n.x)", false}, {"n.x", false}};
  for (const Agg& c : cases) {
    SCOPED_TRACE(c.item);
    CypherQuery q = testing::parse_query(std::string("MATCH (n) RETURN ") + c.item);
    EXPECT_EQ(is_duplicate_insensitive_aggregate(
                  q.clauses.back().as<Clause::Return>()->clause.items.front().expression),
              c.insensitive);
  }
}

// A match may not use one relationship twice, which needs no bookkeeping when the hops of a
// pattern share no type: A then B marks both hops, A|B then B shares B and marks none. A and B do
// not occur in trade(), so the result follows from the query text. Two comma-separated patterns
// get no mark even with different types.
TEST(MarkDisjointFixedTrails, ClearsPathInfoWhenNoRelationshipCanRepeat) {
  expect_marks("mark_disjoint_fixed_trails", "needs_path_info: false",
               {
                   {"MATCH (a)-[:A]->(b)-[:B]->(c) RETURN c", 2},
                   {"MATCH (a)-[:A]->(b) RETURN b", 1},
                   {"MATCH (a)-[:A]->(b)-[:A]->(c) RETURN c", 0},
                   {"MATCH (a)-[:A|B]->(b)-[:B]->(c) RETURN c", 0},
                   {"MATCH (a)-[:A]->(b), (c)-[:B]->(d) RETURN c", 0},
                   {"MATCH (a)-[:A*1..2]->(b) RETURN b", 0},
                   {"MATCH (a)-->(b) RETURN b", 0},
                   {"MATCH (a) RETURN a", 0},
                   {"MATCH p = (a)-[:A]->(b) RETURN p", 0},
                   {"OPTIONAL MATCH (a)-[:A]->(b)-[:B]->(c) RETURN c", 2},
               },
               trade());
}

// The label test on the node after a hop is redundant when the metadata records exactly that label
// for that end. WORKS_AT records Company alone as its target and is marked; SELLS also records
// Shop and is not. For an incoming hop the recorded source types count, which is why Person passes
// and Robot fails.
TEST(MarkSkipTargetTypeCheck, MarksWhereTheRecordedEndpointIsTheWrittenLabel) {
  const std::vector<Case> cases = {
      {"MATCH (p:Person)-[:WORKS_AT]->(c:Company) RETURN c", 1},
      {"MATCH (p:Person)-[:SELLS]->(c:Company) RETURN c", 0},
      {"MATCH (c:Company)<-[:WORKS_AT]-(p:Person) RETURN c", 1},
      {"MATCH (c:Company)<-[:WORKS_AT]-(p:Robot) RETURN c", 0},
      {"MATCH (c:Company)-[:WORKS_AT]-(p:Person) RETURN c", 0},
      {"MATCH (p:Person)-[:WORKS_AT]->(c:Company:Listed) RETURN c", 0},
      {"MATCH (p:Person)-[:WORKS_AT]->(c:Company|Shop) RETURN c", 0},
      {"MATCH (p)-[:WORKS_AT]->(c:Shop) RETURN c", 0},
      {"MATCH (p)-[:WORKS_AT]->(c) RETURN c", 0},
      {"MATCH (p:Person)-->(c:Company) RETURN c", 0},
      {"MATCH (p:Person)-[:WORKS_AT|KNOWS]->(c:Company) RETURN c", 0},
      {"MATCH (p:Person)-[:UNKNOWN]->(c:Company) RETURN c", 0},
      {"MATCH (a:Person)-[:KNOWS]->(b:Person)-[:WORKS_AT]->(c:Company) RETURN c", 2},
  };
  expect_marks("mark_skip_target_type_check", "skip_target_type_check: true", cases, trade());
  // The edges are the same as in trade(), with WORKS_AT still ending at a Company, but without the
  // record nothing is marked.
  const auto bare = trade_graph(false);
  expect_marks("mark_skip_target_type_check", "skip_target_type_check: true",
               {{"MATCH (p:Person)-[:WORKS_AT]->(c:Company) RETURN c", 0}}, *bare);
}

TEST(PathAnnotations, RunThroughTheReadEntryWithoutChangingResults) {
  const std::string text = "MATCH (p:Person)-[:WORKS_AT]->(c:Company) RETURN p.name, c.name";
  // If a pass left this query unchanged, the comparison below would not exercise it.
  EXPECT_TRUE(testing::pass_changed(trade(), text, "mark_disjoint_fixed_trails"));
  EXPECT_TRUE(testing::pass_changed(trade(), text, "mark_skip_target_type_check"));
  const NameSet annotations = {"mark_fast_var_length_paths", "mark_disjoint_fixed_trails",
                               "mark_skip_target_type_check"};
  const std::vector<std::string> queries = {
      text,
      "MATCH (a:Person)-[*1..3]->(b) RETURN DISTINCT b.name",
      "MATCH (a:Person) WHERE EXISTS { (a)-[*1..2]->(:Shop) } RETURN a.name",
      "MATCH (c:Company)<-[:WORKS_AT]-(p:Person) RETURN c.name, p.name",
  };
  for (const std::string& q : queries) {
    SCOPED_TRACE(q);
    const auto annotated = testing::result_rows(trade(), q);
    // Rows must exist for the comparison to mean something; in the EXISTS query Ann reaches the
    // Shop in two hops, through Bob.
    EXPECT_FALSE(annotated.empty());
    EXPECT_EQ(annotated, testing::result_rows(trade(), q, annotations));
  }
}

}  // namespace
}  // namespace path_annotations_tests
}  // namespace tarnel::engine::cypher

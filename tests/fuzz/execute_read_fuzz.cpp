// Seeded mutation fuzzing of the whole read path (execute_read: parse, bind, optimise, run) on a
// small graph, bounded in time, per-input time and per-input memory (see mutation_driver.h). Each
// query runs under a deadline, a work budget and a row limit, as the viewer runs them, so an input
// that costs a lot ends with an error instead of passing the driver's bounds; a crash, a sanitizer
// report or an input past those bounds fails the driver.
//
//   execute_read_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]

#include <memory>
#include <string>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fuzz/mutation_driver.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace {

using tarnel::engine::Value;

// Two node types with a few properties each, a cycle, a self-loop and parallel edges: enough for
// every pattern shape to find something.
std::shared_ptr<tarnel::engine::DirGraph> small_graph() {
  namespace fixtures = tarnel::fixtures;
  fixtures::ContainerDescription g;
  for (int i = 0; i < 6; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(i),
                                              Value::string("p" + std::to_string(i)),
                                              "Person",
                                              {{"name", Value::string("p" + std::to_string(i))},
                                               {"age", Value::int64(20 + 7 * i)},
                                               {"score", Value::float64(0.5 * i)}}});
  }
  for (int i = 0; i < 3; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(100 + i),
                                              Value::string("c" + std::to_string(i)),
                                              "City",
                                              {{"name", Value::string("c" + std::to_string(i))}}});
  }
  for (std::uint32_t i = 0; i < 6; ++i) {
    g.edges.push_back(
        fixtures::ContainerEdge{i, (i + 1) % 6, "KNOWS", {{"since", Value::int64(2000 + i)}}});
    g.edges.push_back(fixtures::ContainerEdge{i, 6 + i % 3, "LIVES_IN", {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{2, 2, "KNOWS", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  auto loaded =
      tarnel::engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  if (!loaded) {
    std::fprintf(stderr, "execute_read_fuzz: the fixture graph did not load\n");
    std::exit(2);
  }
  return *loaded;
}

// Read queries of every clause kind, with postfix chains and nesting near the parser's limit.
std::vector<std::string> read_seeds() {
  return {
      "MATCH (n:Person {name: 'p1'})-[r:KNOWS*1..3]->(m) WHERE n.age > 20 RETURN n.name AS a, "
      "count(DISTINCT m) AS c ORDER BY a DESC SKIP 0 LIMIT 10",
      "UNWIND range(1, 10) AS x WITH x, x * 2 AS y WHERE y % 3 = 0 RETURN collect(x), sum(y)",
      "MATCH p = shortestPath((a:Person)-[*]-(b:City)) WHERE a.name = 'p0' RETURN length(p), "
      "nodes(p)[0].name",
      "MATCH (n) OPTIONAL MATCH (n)<-[:KNOWS]-(m) WITH n, CASE WHEN m IS NULL THEN 0 ELSE 1 END "
      "AS c RETURN n {.name, c} AS v UNION ALL RETURN {a: 1} AS v",
      "CALL { MATCH (n:Person) RETURN n } RETURN n.name STARTS WITH 'p' OR n.name =~ '.*1' AS b",
      "MATCH (n) WHERE EXISTS { (n)-->() } AND COUNT { (n)--() } > 1 RETURN labels(n), id(n)",
      "MATCH (a:Person)-[:LIVES_IN]->(c:City) RETURN c.name AS city, avg(a.age), "
      "percentileCont(a.score, 0.5), [x IN collect(a.age) WHERE x > 25 | x * 2] AS ages",
      "WITH [1, [2, [3, {k: [4, 5]}]]] AS l RETURN l[1][1][1].k[0..1], size(l), l[-1][0]",
      "MATCH (a)-[r]->(b) WITH type(r) AS t, count(*) AS n ORDER BY n DESC RETURN t, n",
      "RETURN reduce(s = 0, x IN range(1, 100) | s + x) AS s, any(x IN [1, 2] WHERE x = 2), "
      "toString(date('2024-02-29')), point({x: 1, y: 2}).x",
      "MATCH (n:Person) WHERE n.age IN [20, 27, 34] AND NOT n.score IS NULL RETURN DISTINCT n.age",
      "CALL db.labels() YIELD label RETURN label ORDER BY label",
      "EXPLAIN MATCH (n:Person)-[:KNOWS]->(m:Person) WHERE m.age > n.age RETURN n, m",
      "RETURN " + std::string(200, '(') + "1" + std::string(200, ')') + " AS deep",
      // Values that share their structure, long quadratic work, searches from a hub, subqueries
      // over a missed OPTIONAL MATCH and shortest paths to a row's value.
      "WITH reduce(m = {}, x IN range(1, 40) | {a: m, b: m}) AS m RETURN toString(m), m = m, "
      "count(DISTINCT m)",
      "UNWIND range(1, 20) AS i WITH reduce(m = {}, x IN range(1, 20) | {a: m, b: [m, m]}) AS m "
      "WITH m, count(*) AS c RETURN collect(m), c ORDER BY c",
      "RETURN text_edit_distance(reduce(s = 'ab', x IN range(1, 15) | s + s), "
      "reduce(s = 'ba', x IN range(1, 15) | s + s)) AS d",
      "MATCH (a:Person {name: 'p0'}), (b) MATCH p = allShortestPaths((a)-[*]-(b)) RETURN "
      "count(p)",
      "MATCH (p:Person {name: 'p1'}) OPTIONAL MATCH (p)-[:LIVES_IN]->(q:City {name: 'none'}) "
      "RETURN COUNT { MATCH (q)<-[:LIVES_IN]-(w) } AS c, EXISTS { (q)--() } AS e",
      "UNWIND ['p3', 'c1'] AS t MATCH p = shortestPath((a:Person {name: 'p0'})-[*..5]-(b {name: "
      "t})) WHERE b.name = t RETURN t, length(p)",
  };
}

const char* const kTokens[] = {"(",
                               ")",
                               "[",
                               "]",
                               "{",
                               "}",
                               "-[",
                               "]->",
                               "<-",
                               "*",
                               "..",
                               " MATCH ",
                               " RETURN ",
                               " WHERE ",
                               " WITH ",
                               " UNION ",
                               " CALL ",
                               "'",
                               "[0]",
                               ".name",
                               "[0..1]",
                               " OPTIONAL ",
                               " UNWIND ",
                               " AS x ",
                               " ORDER BY ",
                               " count(*) ",
                               ":Person",
                               ":KNOWS",
                               " LIMIT 3 ",
                               " collect(",
                               "range(1, 5)",
                               ",",
                               " reduce(m = {}, x IN range(1, 30) | {a: m, b: m}) ",
                               " allShortestPaths(",
                               " shortestPath(",
                               " text_edit_distance(",
                               " COUNT { ",
                               " EXISTS { ",
                               " toString(",
                               " DISTINCT "};

std::string mutate_read_query(std::mt19937_64& rng, const std::string& input,
                              std::string_view splice) {
  std::string s = fuzz::mutate(rng, input, splice);
  if (rng() % 2 == 0) {
    const std::size_t at = s.empty() ? 0 : rng() % s.size();
    s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])]);
  }
  if (rng() % 64 == 0) {
    // A long postfix chain: every stage must refuse or walk it without exhausting the stack.
    const char* const chains[] = {"[0]", ".a", "[0..1]"};
    const std::size_t length = 1 + rng() % 20000;
    std::string chain;
    for (std::size_t i = 0; i < length; ++i) chain += chains[rng() % 3];
    s = "RETURN [1]" + chain + " AS x";
  }
  if (s.size() > fuzz::kMaxInputBytes) s.resize(fuzz::kMaxInputBytes);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::shared_ptr<tarnel::engine::DirGraph> graph = small_graph();
  return fuzz::run_driver(
      "execute_read_fuzz", argc, argv, read_seeds(),
      [&graph](const std::string& input) {
        tarnel::engine::cypher::ExecuteOptions options;
        options.deadline = tarnel::engine::Deadline::after_ms(2000);
        options.max_work_units = 5'000'000;
        options.row_limit = 1000;
        return tarnel::engine::cypher::execute_read(*graph, input, options).has_value();
      },
      mutate_read_query);
}

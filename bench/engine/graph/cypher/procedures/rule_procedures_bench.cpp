// The rule and ontology procedures over a generated graph of about a million edges (a container
// opened into memory), each run as a whole query: inverse_violation and transitivity_violation
// over R, parallel_edges of R, and ontology_audit over an ontology declaring domain, range,
// required_properties, cardinality and symmetric checks of R and a required_properties check of
// the class A.
//
// The graph has TARNEL_BENCH_NODES / 5 nodes (default 200,000), half of type A and half of type B,
// each with five R edges to pseudo-random peers (a few of them parallel); every other edge has the
// property w. The queries count the rows, so the figures are the procedures' own cost plus one
// count.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace rule_procedures_bench {
namespace {

constexpr std::uint32_t kEdgesPerNode = 5;

const std::string kOntology =
    R"("ontology":{"classes":{"A":{"required_properties":["name"]},"B":{}},)"
    R"("relationships":{"R":{"domain":"A","range":"B","required_properties":["w"],)"
    R"("cardinality":{"min":1,"max":4},"symmetric":true}}})";

const DirGraph& bench_graph() {
  static const std::shared_ptr<DirGraph> graph = [] {
    const auto nodes = static_cast<std::uint32_t>(bench::bench_node_count() / 5);
    fixtures::ContainerDescription g;
    g.nodes.reserve(nodes);
    for (std::uint32_t i = 0; i < nodes; ++i) {
      std::vector<std::pair<std::string, Value>> props;
      if (i % 3 != 0) props.emplace_back("name", Value::string("n"));
      g.nodes.push_back(fixtures::ContainerNode{Value::int64(i), Value::string("t"),
                                                i < nodes / 2 ? "A" : "B", std::move(props)});
    }
    bench::Random random{42};
    g.edges.reserve(std::size_t{nodes} * kEdgesPerNode);
    for (std::uint32_t i = 0; i < nodes; ++i) {
      for (std::uint32_t e = 0; e < kEdgesPerNode; ++e) {
        std::vector<std::pair<std::string, Value>> props;
        if (e % 2 == 0) props.emplace_back("w", Value::int64(e));
        g.edges.push_back(fixtures::ContainerEdge{
            i, static_cast<std::uint32_t>(random.below(nodes)), "R", std::move(props)});
      }
    }
    g.extra_metadata = {kOntology};
    auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    if (!loaded) std::abort();
    return *loaded;
  }();
  return *graph;
}

void run_query(benchmark::State& state, const char* text) {
  const DirGraph& graph = bench_graph();
  std::uint64_t rows = 0;
  for (auto _ : state) {
    auto result = execute_read(graph, text, {});
    if (!result || result->rows.empty()) {
      state.SkipWithError("the query failed");
      return;
    }
    rows = result->rows.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["result_rows"] = static_cast<double>(rows);
  state.counters["peak_rss_mib"] = static_cast<double>(bench::status_kib("VmHWM")) / 1024.0;
}

void BM_InverseViolation(benchmark::State& state) {
  run_query(state,
            "CALL inverse_violation({rel_a: 'R', rel_b: 'R'}) YIELD a, b RETURN count(*) AS n");
}
void BM_TransitivityViolation(benchmark::State& state) {
  run_query(state, "CALL transitivity_violation({rel: 'R'}) YIELD a, b, c RETURN count(*) AS n");
}
void BM_ParallelEdges(benchmark::State& state) {
  run_query(state, "CALL parallel_edges({edge: 'R'}) YIELD a, b, count RETURN count(*) AS n");
}
void BM_OntologyAudit(benchmark::State& state) {
  run_query(state, "CALL ontology_audit() YIELD rule, violations RETURN rule, violations");
}
void BM_OntologyAuditByDomainClass(benchmark::State& state) {
  run_query(state,
            "CALL ontology_audit({by: 'domain_class'}) YIELD rule, violations "
            "RETURN rule, violations");
}

BENCHMARK(BM_InverseViolation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransitivityViolation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OntologyAudit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OntologyAuditByDomainClass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rule_procedures_bench
}  // namespace tarnel::engine::cypher

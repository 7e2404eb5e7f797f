// WHERE over 1,000,000 rows in batches of 4,096, each row binding x to its own node of a memory
// graph (type Item, properties code = row number and group = row number % 1,000):
//   - a constant IN of 1,000 literals, x.group IN [0, 7, ..., 6993], folded into a hashed
//     membership set once per batch (no index on group);
//   - an equality on an indexed property, x.code = 123456, narrowed through the property index
//     before any row is evaluated, and the same equality without the index.
// Copying each batch for the filter to consume is not timed.

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/indexes/index_tables.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/memory_graph.h"

namespace tarnel::engine::cypher {
namespace where_clause_bench {
namespace {

constexpr std::size_t kBatch = 4096;

struct ItemGraph {
  std::uint32_t nodes = 0;
  DirGraph graph = new_graph();
  std::vector<std::vector<ResultRow>> batches;

  explicit ItemGraph(std::uint32_t n) : nodes(n) {
    StableGraph slots;
    for (std::uint32_t i = 0; i < n; ++i) {
      NodeRecord record;
      record.node_type = InternedKey::of("Item");
      OwnProperties own;
      own.emplace(InternedKey::of("code"), Value::int64(i));
      own.emplace(InternedKey::of("group"), Value::int64(i % 1000));
      record.set_own_properties(std::move(own));
      slots.add_node(std::move(record));
    }
    graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
    for (const char* name : {"Item", "code", "group"}) (void)graph.interner.intern(name);
    for (std::uint32_t first = 0; first < n; first += kBatch) {
      std::vector<ResultRow> batch;
      for (std::uint32_t i = first; i < std::min<std::uint32_t>(n, first + kBatch); ++i) {
        ResultRow row;
        bindings_insert_node(row.node_bindings, "x", i);
        batch.push_back(std::move(row));
      }
      batches.push_back(std::move(batch));
    }
  }

  void index_code() {
    PropertyIndexSegment segment;
    for (std::uint32_t i = 0; i < nodes; ++i) segment[Value::int64(i)] = {i};
    graph.indexes.property[{"Item", "code"}] = {
        std::make_shared<const PropertyIndexSegment>(std::move(segment))};
  }
};

ItemGraph& item_graph() {
  static ItemGraph graph(static_cast<std::uint32_t>(bench::bench_node_count()));
  return graph;
}

void run_where(benchmark::State& state, const DirGraph& graph,
               const std::vector<std::vector<ResultRow>>& batches, const Predicate& condition) {
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  std::size_t kept = 0;
  for (auto _ : state) {
    for (const auto& batch : batches) {
      state.PauseTiming();
      RowSet rows{batch, {"x"}, std::nullopt};
      state.ResumeTiming();
      auto result = execute_where(executor, condition, std::move(rows));
      if (!result) state.SkipWithError("WHERE failed");
      kept = result ? result->rows.size() : 0;
      benchmark::DoNotOptimize(kept);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(item_graph().nodes));
}

void BM_WhereConstantInOfThousandValues(benchmark::State& state) {
  ItemGraph& g = item_graph();
  Predicate::In in{Expression::PropertyAccess{"x", "group"}, {}};
  for (std::int64_t c = 0; c < 1000; ++c)
    in.list.push_back(Expression::Literal{Value::int64(c * 7)});
  run_where(state, g.graph, g.batches, Predicate(std::move(in)));
}
BENCHMARK(BM_WhereConstantInOfThousandValues)->Unit(benchmark::kMillisecond);

Predicate code_equals(std::int64_t value) {
  return Predicate::Comparison{Expression::PropertyAccess{"x", "code"}, ComparisonOp::Equals,
                               Expression::Literal{Value::int64(value)}};
}

void BM_WhereEqualityWithoutIndex(benchmark::State& state) {
  ItemGraph& g = item_graph();
  g.graph.indexes.property.clear();
  run_where(state, g.graph, g.batches, code_equals(123456));
}
BENCHMARK(BM_WhereEqualityWithoutIndex)->Unit(benchmark::kMillisecond);

void BM_WhereIndexedEquality(benchmark::State& state) {
  ItemGraph& g = item_graph();
  g.index_code();
  run_where(state, g.graph, g.batches, code_equals(123456));
}
BENCHMARK(BM_WhereIndexedEquality)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace where_clause_bench
}  // namespace tarnel::engine::cypher

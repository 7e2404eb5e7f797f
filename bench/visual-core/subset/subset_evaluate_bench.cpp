// Subset evaluation at the load limits: 32 enabled field filters, each with its distribution, over
// 5000 loaded instances and 20000 relations of a generated graph.
#include "visual-core/subset/subset_evaluate.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::visual {
namespace subset_evaluate_bench {
namespace {

constexpr std::uint32_t kSubsetBenchNodes = 5'000;
constexpr std::uint32_t kSubsetBenchEdges = 20'000;

// Nodes of three types with an int64 "a" (0..99), a float64 "b", a string "c" of ten values and an
// int64 "d" that every seventh node lacks.
std::shared_ptr<engine::DirGraph> subset_bench_graph() {
  fixtures::ContainerDescription g;
  const char* types[] = {"Person", "City", "Company"};
  for (std::uint32_t i = 0; i < kSubsetBenchNodes; ++i) {
    // Node 14, for example, gets a = 14, b = 14 / 7 = 2.0 and c = "category-4", has no "d" because
    // 14 is a multiple of 7, and is a Company since 14 % 3 = 2. In all, 715 of the 5,000 nodes
    // lack "d".
    std::vector<std::pair<std::string, engine::Value>> properties = {
        {"a", engine::Value::int64(i % 100)},
        {"b", engine::Value::float64(static_cast<double>(i % 977) / 7.0)},
        {"c", engine::Value::string("category-" + std::to_string(i % 10))}};
    if (i % 7 != 0) properties.emplace_back("d", engine::Value::int64(i));
    g.nodes.push_back(fixtures::ContainerNode{engine::Value::int64(i), engine::Value::string("n"),
                                              types[i % 3], std::move(properties)});
  }
  // The relations are not written here; subset_bench_slots puts them straight into the slot table.
  const std::string bytes = fixtures::write_container(g);
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  return loaded ? *loaded : nullptr;
}

// Mirrors the graph: node i must get the same type here as in subset_bench_graph, so the two type
// lists have to keep the same order. The three types take their slots first, which is why the
// endpoints below start at 3.
SlotTable subset_bench_slots() {
  SlotTable table;
  for (const char* type : {"Person", "City", "Company"}) (void)slot_for_type(table, type);
  const char* types[] = {"Person", "City", "Company"};
  for (std::uint32_t i = 0; i < kSubsetBenchNodes; ++i) {
    (void)slot_for_node(table, i, types[i % 3], "n");
  }
  const char* names[] = {"KNOWS", "LIVES_IN", "WORKS_AT", "OWNS"};
  for (std::uint32_t e = 0; e < kSubsetBenchEdges; ++e) {
    // Unsigned arithmetic wraps at 32 bits, so the endpoints are scattered but the same on every
    // run. For e = 1 the source is 3 + 761 = 764, the target 3 + 520 = 523 and the relation
    // LIVES_IN.
    const std::uint32_t source = 3 + (e * 2'654'435'761u) % kSubsetBenchNodes;
    const std::uint32_t target = 3 + (e * 40'503u + 17) % kSubsetBenchNodes;
    table.edges.push_back(ViewEdge{e, source, target, names[e % 4], false});
  }
  return table;
}

// 16 numeric ranges and 16 categories that every instance passes, so every distribution reads all
// 5000 instances.
std::vector<SubsetFilter> subset_bench_filters() {
  std::vector<SubsetFilter> filters;
  for (int i = 0; i < 16; ++i) {
    // Even filters read "a" (0 to 99) and odd ones "d" (at most 4,999), so the values present lie
    // well inside the bounds. The odd ones also meet the nodes without "d". An int64 lower bound
    // and a float64 upper bound make the int64 values compare against both kinds.
    filters.push_back({"range-" + std::to_string(i),
                       true,
                       {SubsetPredicate::NumericRange{FieldRef::property(i % 2 == 0 ? "a" : "d"),
                                                      TypedValue::int64("-1"),
                                                      TypedValue::float64(1e9), true, true}}});
  }
  // Lists all ten values that "c" takes in the graph; a new category there must be added here too,
  // or its nodes would no longer match.
  std::vector<TypedValue> categories;
  for (int v = 0; v < 10; ++v)
    categories.push_back(TypedValue::string("category-" + std::to_string(v)));
  for (int i = 0; i < 16; ++i) {
    filters.push_back(
        {"category-" + std::to_string(i),
         true,
         {SubsetPredicate::Category{FieldRef::property("c"), categories, true, true}}});
  }
  return filters;
}

void BM_SubsetEvaluate32FiltersWithDistributions(benchmark::State& state) {
  const auto graph = subset_bench_graph();
  if (!graph) {
    state.SkipWithError("the fixture graph did not open");
    return;
  }
  const SlotTable slots = subset_bench_slots();
  const std::vector<SubsetFilter> filters = subset_bench_filters();
  // Left empty, since the filters read only stored properties.
  const DerivedColumnValues derived;
  std::size_t visible = 0;
  for (auto _ : state) {
    auto snapshot = subset_evaluate(*graph, slots, filters, derived, "bench", {});
    if (!snapshot) {
      state.SkipWithError("the evaluation was refused");
      break;
    }
    // Reported as a check on the input: a counter below 5,000 means that the filters have begun to
    // hide instances and the workload has changed.
    visible = snapshot->visible_nodes.size();
    benchmark::DoNotOptimize(snapshot->distributions.data());
  }
  state.counters["visible_nodes"] = static_cast<double>(visible);
  // An item is one instance taken through all 32 filters, not one filter test.
  state.SetItemsProcessed(state.iterations() * kSubsetBenchNodes);
}
BENCHMARK(BM_SubsetEvaluate32FiltersWithDistributions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace subset_evaluate_bench
}  // namespace tarnel::visual

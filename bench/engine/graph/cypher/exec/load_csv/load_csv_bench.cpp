// LOAD CSV of a million records with headers through the read entry: a streaming query (batches of
// 1,000 records, a filter and a projection per batch) and a whole-input query (one batch of the
// whole file, counted). The file is written once into a private temporary directory.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::cypher {
namespace load_csv_bench {
namespace {

constexpr int kRecords = 1'000'000;

struct CsvFile {
  fixtures::FixtureDir dir;
  std::string path;

  CsvFile() {
    std::string bytes = "id,name,score\n";
    bytes.reserve(static_cast<std::size_t>(kRecords) * 24);
    for (int i = 0; i < kRecords; ++i) {
      fmt::format_to(std::back_inserter(bytes), "{},name {},{}\n", i, i % 977, i % 100);
    }
    path = dir.write("records.csv", bytes).string();
  }
};

const CsvFile& csv_file() {
  static const CsvFile file;
  return file;
}

void run_load(benchmark::State& state, const std::string& tail, std::size_t expected_rows) {
  const CsvFile& file = csv_file();
  const std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  ExecuteOptions options;
  options.csv_import = CsvImportPolicy::unrestricted();
  const std::string query = "LOAD CSV WITH HEADERS FROM '" + file.path + "' AS row " + tail;
  for (auto _ : state) {
    auto result = execute_read(*graph, query, options);
    if (!result || result->rows.size() != expected_rows) {
      state.SkipWithError("LOAD CSV query failed");
      return;
    }
    benchmark::DoNotOptimize(result->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_LoadCsvStreaming(benchmark::State& state) {
  run_load(state, "WITH row WHERE row.score = '7' RETURN row.id AS id", kRecords / 100);
}
BENCHMARK(BM_LoadCsvStreaming)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCsvWholeInput(benchmark::State& state) { run_load(state, "RETURN count(*) AS n", 1); }
BENCHMARK(BM_LoadCsvWholeInput)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace load_csv_bench
}  // namespace tarnel::engine::cypher

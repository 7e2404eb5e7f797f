// The four graph exporters on a graph of about a million nodes and five million edges, each node
// and edge with two properties. For each format: the document's size, the time to build it and
// its rate in MB/s, and the peak resident memory the export adds over the graph, as a multiple of
// the document's size. Goals: every format at least 150 MB/s, the added peak at most 1.3 times
// the document. The CSV benchmark also has Python's csv module write the same rows (parsed from
// our files beforehand, outside its timing) and compares its time with ours; the goal is 5x or
// more. A floor benchmark makes the exporters' walk over nodes and edges without writing anything.
// Times are given as wall time and as CPU time: on a busy machine the second says more.
//
// TARNEL_BENCH_NODES sets the node count (default 1,000,000; edges are five times as many), so a
// smoke run can be small:  TARNEL_BENCH_NODES=20000 engine_graph_bench --benchmark_filter=Export
//
// Each export runs in the process that holds the graph, its peak memory measured from a baseline
// of the graph alone (freed heap returned, high-water mark reset).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/export/export_walk.h"
#include "engine/graph/io/export/graph_export.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace export_bench {
namespace {

using bench::bench_node_count;
using bench::Random;
using bench::status_kib;

using Clock = std::chrono::steady_clock;


struct BenchGraph {
  DirGraph graph = new_graph();
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

InternedKey key(DirGraph& graph, std::string_view name) {
  auto k = graph.interner.intern(name);
  return k ? *k : InternedKey::of(name);
}

// Nodes of four types with an integer id, a title (one in a hundred holds a comma and quotes, so
// CSV quoting and XML escaping take their slow path now and then) and the properties age and city;
// edges of three types with the properties since and weight.
std::unique_ptr<BenchGraph> build_graph(std::uint64_t nodes) {
  auto out = std::make_unique<BenchGraph>();
  DirGraph& graph = out->graph;
  const InternedKey types[] = {key(graph, "Person"), key(graph, "Company"), key(graph, "City"),
                               key(graph, "Product")};
  const InternedKey edge_types[] = {key(graph, "KNOWS"), key(graph, "WORKS_AT"),
                                    key(graph, "LIVES_IN")};
  const char* cities[] = {"Oslo", "Zürich", "São Paulo", "Kyoto", "Nairobi", "Lima"};
  const InternedKey age = key(graph, "age"), city = key(graph, "city");
  const InternedKey since = key(graph, "since"), weight = key(graph, "weight");
  Random random{42};
  StableGraph slots;
  for (std::uint64_t i = 0; i < nodes; ++i) {
    OwnProperties properties;
    properties.emplace(age, Value::int64(static_cast<std::int64_t>(random.below(100))));
    properties.emplace(city, Value::string(cities[random.below(6)]));
    std::string title = i % 100 == 0 ? fmt::format("Node {}, \"quoted\" & <marked>", i)
                                     : fmt::format("Node number {}", i);
    slots.add_node(NodeRecord{Value::int64(static_cast<std::int64_t>(i)), Value::string(title),
                              types[i % 4], std::move(properties)});
  }
  for (std::uint64_t e = 0; e < nodes * 5; ++e) {
    PropertyList properties;
    properties.emplace_back(since,
                            Value::int64(1990 + static_cast<std::int64_t>(random.below(35))));
    properties.emplace_back(weight,
                            Value::float64(static_cast<double>(random.below(1000000)) / 997.0));
    (void)slots.add_edge(static_cast<std::uint32_t>(random.below(nodes)),
                         static_cast<std::uint32_t>(random.below(nodes)),
                         EdgeRecord{std::move(properties), edge_types[e % 3]});
  }
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  out->nodes = nodes;
  out->edges = nodes * 5;
  return out;
}

const BenchGraph& bench_graph() {
  static const std::unique_ptr<BenchGraph> graph = [] {
    const auto start = Clock::now();
    auto built = build_graph(bench_node_count());
    fmt::print(stderr, "export bench graph: {} nodes, {} edges, built in {:.1f} s\n", built->nodes,
               built->edges, std::chrono::duration<double>(Clock::now() - start).count());
    return built;
  }();
  return *graph;
}

// A figure from /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when absent.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Page faults so far: on a virtual machine each can cost more than writing its page.
std::uint64_t page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt);
}

enum class Format { Json, Graphml, Gexf, Csv };

struct ExportRun {
  std::uint64_t ok = 0;
  double seconds = 0;
  double cpu_seconds = 0;  // the machine may be busy: CPU time says what the export itself costs
  std::uint64_t bytes = 0;
  std::uint64_t baseline_kib = 0;
  std::uint64_t peak_kib = 0;
  std::uint64_t page_faults = 0;
};

// One export in this process, after handing freed heap back to the system and resetting the
// high-water mark to the resident size (the graph's, the bench's own buffers being freed), so the
// peak counts the export's memory alone. With `csv_dir`, the CSV tables are also written there.
//
// Not in a forked child: on a virtual machine with shadowed page tables every page a new process
// first touches costs a trap, so a child would pay for reaching the graph again, which an export
// in the long-lived process that holds the graph does not.
ExportRun export_in_process(const BenchGraph& g, Format format,
                            const std::filesystem::path* csv_dir) {
  ExportRun run;
  malloc_trim(0);
  if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
    (void)!::write(fd, "5", 1);
    ::close(fd);
  }
  run.baseline_kib = status_kib("VmHWM");
  const auto start = Clock::now();
  const double cpu_start = cpu_seconds();
  const std::uint64_t faults_start = page_faults();
  const auto finish = [&] {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu_seconds = cpu_seconds() - cpu_start;
    run.page_faults = page_faults() - faults_start;
    run.peak_kib = status_kib("VmHWM");
  };
  if (format == Format::Csv) {
    auto tables = export_graph_csv(g.graph);
    finish();
    run.ok = tables.has_value() ? 1 : 0;
    if (tables) {
      run.bytes = tables->nodes.size() + tables->edges.size();
      if (csv_dir != nullptr) {
        std::ofstream(*csv_dir / "nodes.csv", std::ios::binary) << tables->nodes;
        std::ofstream(*csv_dir / "edges.csv", std::ios::binary) << tables->edges;
      }
    }
    return run;
  }
  auto doc = format == Format::Json      ? export_graph_json(g.graph)
             : format == Format::Graphml ? export_graph_graphml(g.graph)
                                         : export_graph_gexf(g.graph);
  finish();
  run.ok = doc.has_value() ? 1 : 0;
  if (doc) run.bytes = doc->size();
  return run;
}

constexpr double kMB = 1e6;

void report(benchmark::State& state, std::string_view name, const ExportRun& run) {
  const double mb = static_cast<double>(run.bytes) / kMB;
  const double peak_mb = static_cast<double>(run.peak_kib - run.baseline_kib) * 1024.0 / kMB;
  state.counters["doc_MB"] = mb;
  state.counters["MB_per_s"] = mb / run.seconds;
  state.counters["MB_per_cpu_s"] = mb / run.cpu_seconds;
  state.counters["peak_MB"] = peak_mb;
  state.counters["peak_per_doc"] = peak_mb / mb;
  state.counters["page_faults"] = static_cast<double>(run.page_faults);
  fmt::print(
      stderr,
      "export {}: {:.1f} MB in {:.2f} s = {:.0f} MB/s (goal >= 150; {:.2f} s of CPU = {:.0f} "
      "MB/s); peak {:.1f} MB over the graph's {:.1f} MB = {:.2f} x the document (goal <= "
      "1.3); {} page faults\n",
      name, mb, run.seconds, mb / run.seconds, run.cpu_seconds, mb / run.cpu_seconds, peak_mb,
      static_cast<double>(run.baseline_kib) * 1024.0 / kMB, peak_mb / mb, run.page_faults);
}

void bench_format(benchmark::State& state, Format format, std::string_view name) {
  const BenchGraph& g = bench_graph();
  std::optional<ExportRun> run;
  for (auto _ : state) {
    run = export_in_process(g, format, nullptr);
    if (run->ok == 0) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(run->seconds);
  }
  report(state, name, *run);
}

void BM_ExportJson(benchmark::State& state) { bench_format(state, Format::Json, "json"); }
void BM_ExportGraphml(benchmark::State& state) { bench_format(state, Format::Graphml, "graphml"); }
void BM_ExportGexf(benchmark::State& state) { bench_format(state, Format::Gexf, "gexf"); }
BENCHMARK(BM_ExportJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportGraphml)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportGexf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor under every format: the same walk over nodes and edges that the exporters make,
// reading each node and edge but writing nothing.
void BM_ExportWalkFloor(benchmark::State& state) {
  const BenchGraph& g = bench_graph();
  for (auto _ : state) {
    const auto start = Clock::now();
    ExportWalk walk(g.graph, nullptr);
    std::uint64_t seen = 0;
    for (std::uint32_t index : walk.node_list()) {
      auto node = walk.node(index);
      if (node && node->has_value()) seen += (*node)->type_name.size();
    }
    auto edges = walk.for_each_edge(
        [&](const ExportEdge& e) -> std::expected<void, std::string> {
          seen += e.properties->size();
          return {};
        },
        [](std::size_t) {});
    benchmark::DoNotOptimize(seen);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!edges) {
      state.SkipWithError(edges.error().c_str());
      return;
    }
    fmt::print(stderr, "export walk floor: {:.2f} s for {} nodes and {} edges\n", seconds, g.nodes,
               g.edges);
  }
}
BENCHMARK(BM_ExportWalkFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Parses our two tables (untimed), then times csv.writer writing the same rows to memory with
// line-feed row ends, and checks that it wrote our bytes exactly.
constexpr std::string_view kPythonCsv = R"(import csv, io, sys, time
texts = [open(p, encoding='utf-8', newline='').read() for p in sys.argv[1:3]]
tables = [list(csv.reader(io.StringIO(t))) for t in texts]
start, cpu = time.perf_counter(), time.process_time()
outs = []
for rows in tables:
    out = io.StringIO()
    csv.writer(out, lineterminator='\n').writerows(rows)
    outs.append(out.getvalue())
seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
print(seconds, cpu, 'same' if outs == texts else 'different')
)";

void BM_ExportCsv(benchmark::State& state) {
  const BenchGraph& g = bench_graph();
  const fixtures::FixtureDir dir;
  std::optional<ExportRun> run;
  for (auto _ : state) {
    run = export_in_process(g, Format::Csv, &dir.path());
    if (run->ok == 0) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(run->seconds);
  }
  report(state, "csv", *run);

  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) {
    fmt::print(stderr, "export csv vs Python: not run, {} is not installed\n", python);
    return;
  }
  const auto script = dir.write("write_rows.py", kPythonCsv);
  const std::string command =
      fmt::format("{} '{}' '{}' '{}'", python, script.string(), (dir.path() / "nodes.csv").string(),
                  (dir.path() / "edges.csv").string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  double python_seconds = 0;
  double python_cpu = 0;
  char verdict[32] = {};
  if (!read || std::sscanf(line, "%lf %lf %31s", &python_seconds, &python_cpu, verdict) != 3) {
    fmt::print(stderr, "export csv vs Python: the Python run failed\n");
    return;
  }
  state.counters["python_s"] = python_seconds;
  state.counters["python_over_ours"] = python_seconds / run->seconds;
  state.counters["python_cpu_over_ours"] = python_cpu / run->cpu_seconds;
  fmt::print(stderr,
             "export csv vs Python's csv module: {:.2f} s against our {:.2f} s = {:.1f}x "
             "(goal >= 5); CPU {:.2f} s against {:.2f} s = {:.1f}x; Python wrote {} bytes\n",
             python_seconds, run->seconds, python_seconds / run->seconds, python_cpu,
             run->cpu_seconds, python_cpu / run->cpu_seconds, verdict);
}
BENCHMARK(BM_ExportCsv)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace export_bench
}  // namespace tarnel::engine

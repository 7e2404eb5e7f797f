// Loading a single-file container of about a million nodes and five million edges, measured
// against its floor: the time to read the file's header, metadata and section table and merely
// zstd-decompress every section. The goal is a load under 1.5 times the floor. A third benchmark
// loads the container once in a child process and reports its peak resident memory beside the
// load-memory estimate read from the same metadata.
//
// TARNEL_BENCH_NODES sets the node count (default 1,000,000; edges are five times as many), so a
// smoke run can be small:  TARNEL_BENCH_NODES=20000 engine_graph_bench --benchmark_filter=Container
//
// The container is generated once per process, in a child process so that the generator's own
// allocations never inflate this process's memory, and removed at exit.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/engine/bench_support.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_memory.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/records/file_metadata.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace container_load_bench {
namespace {

using bench::bench_node_count;
using bench::Random;
using bench::status_kib;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct NodeTypeShape {
  const char* name;
  const char* int_column;
  const char* float_column;
  const char* string_column;
};
constexpr std::array<NodeTypeShape, 3> kNodeTypes{{
    {"Person", "age", "height", "email"},
    {"Company", "founded", "revenue", "sector"},
    {"City", "population", "area", "country"},
}};

// Six nodes in ten are people, three companies, one a city, interleaved as a bulk import of
// mixed records would leave them.
std::size_t node_type_of(std::uint64_t slot) {
  const std::uint64_t r = slot % 10;
  return r < 6 ? 0 : (r < 9 ? 1 : 2);
}

// Nodes carry their id and title in the topology as well as in their type's column section;
// properties live in the columns only. Every 17th string and every 23rd float is null. Seven
// edges in ten are KNOWS without properties, the rest WORKS_AT with an int64 "since".
fixtures::ContainerDescription generate_graph(std::uint64_t node_count) {
  fixtures::ContainerDescription g;
  Random random{0x5EED};
  struct Columns {
    std::vector<std::optional<std::int64_t>> ids, ints;
    std::vector<std::optional<double>> floats;
    std::vector<std::optional<std::string>> titles, strings;
  };
  std::array<Columns, kNodeTypes.size()> columns;
  g.nodes.reserve(node_count);
  for (std::uint64_t slot = 0; slot < node_count; ++slot) {
    const std::size_t t = node_type_of(slot);
    const auto id = static_cast<std::int64_t>(slot) + 1;
    std::string title = fmt::format("{} {}", kNodeTypes[t].name, slot);
    Columns& c = columns[t];
    c.ids.push_back(id);
    c.ints.push_back(static_cast<std::int64_t>(random.below(100'000)));
    c.floats.push_back(
        slot % 23 == 0 ? std::nullopt
                       : std::optional<double>(static_cast<double>(random.below(1'000'000)) / 7.0));
    c.strings.push_back(
        slot % 17 == 0 ? std::nullopt
                       : std::optional<std::string>(fmt::format(
                             "{}-{:x}", kNodeTypes[t].string_column, random.below(1'000'000'000))));
    c.titles.push_back(title);
    g.nodes.push_back(
        fixtures::ContainerNode{Value::int64(id), Value::string(title), kNodeTypes[t].name, {}});
  }
  const std::uint64_t edge_count = node_count * 5;
  g.edges.reserve(edge_count);
  for (std::uint64_t e = 0; e < edge_count; ++e) {
    const auto source = static_cast<std::uint32_t>(random.below(node_count));
    const auto target = static_cast<std::uint32_t>(random.below(node_count));
    if (e % 10 < 7) {
      g.edges.push_back(fixtures::ContainerEdge{source, target, "KNOWS", {}});
    } else {
      g.edges.push_back(fixtures::ContainerEdge{
          source,
          target,
          "WORKS_AT",
          {{"since", Value::int64(1950 + static_cast<std::int64_t>(random.below(75)))}}});
    }
  }
  std::string type_metadata = "\"node_type_metadata\":{";
  for (std::size_t t = 0; t < kNodeTypes.size(); ++t) {
    const NodeTypeShape& shape = kNodeTypes[t];
    Columns& c = columns[t];
    g.column_sections.push_back(
        {shape.name,
         {fixtures::PackedRecord{"__id__", "int64", fixtures::packed_int64(c.ids)},
          fixtures::PackedRecord{"__title__", "string", fixtures::packed_string(c.titles)},
          fixtures::PackedRecord{shape.int_column, "int64", fixtures::packed_int64(c.ints)},
          fixtures::PackedRecord{shape.float_column, "float64", fixtures::packed_float64(c.floats)},
          fixtures::PackedRecord{shape.string_column, "string",
                                 fixtures::packed_string(c.strings)}},
         {{shape.int_column, "int64"},
          {shape.float_column, "float64"},
          {shape.string_column, "string"}},
         {}});
    c = Columns{};
    type_metadata += fmt::format(
        "{}\"{}\":{{\"{}\":\"int64\",\"{}\":\"float64\",\"{}\":\"string\"}}", t == 0 ? "" : ",",
        shape.name, shape.int_column, shape.float_column, shape.string_column);
  }
  type_metadata += "}";
  g.extra_metadata.push_back(std::move(type_metadata));
  return g;
}

struct BenchContainer {
  fixtures::FixtureDir dir;
  std::filesystem::path path;
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
  std::uint64_t file_bytes = 0;
  double generate_seconds = 0;
  std::string error;
};

// The generator runs in a child so its peak (the description and the uncompressed payloads) is
// never part of this process.
const BenchContainer& bench_container() {
  static const std::unique_ptr<BenchContainer> container = [] {
    auto c = std::make_unique<BenchContainer>();
    c->nodes = bench_node_count();
    c->edges = c->nodes * 5;
    c->path = c->dir.path() / "bench.trn";
    const auto start = Clock::now();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      c->error = "fork failed";
      return c;
    }
    if (child == 0) {
      int status = 0;
      try {
        const std::string bytes = fixtures::write_container(generate_graph(c->nodes));
        std::ofstream out(c->path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        status = out ? 0 : 2;
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      c->error = "the container generator failed";
      return c;
    }
    c->generate_seconds = seconds_since(start);
    c->file_bytes = std::filesystem::file_size(c->path);
    fmt::print(stderr, "container: {} nodes, {} edges, {:.1f} MiB, generated in {:.1f} s\n",
               c->nodes, c->edges, static_cast<double>(c->file_bytes) / (1 << 20),
               c->generate_seconds);
    return c;
  }();
  return *container;
}

// The container, or none after marking the benchmark skipped when it could not be written.
const BenchContainer* container_or_skip(benchmark::State& state) {
  const BenchContainer& c = bench_container();
  if (c.error.empty()) return &c;
  state.SkipWithError(c.error.c_str());
  return nullptr;
}

// The file mapped read-only, as the loader maps it.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      size_ = static_cast<std::size_t>(st.st_size);
      void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) data_ = static_cast<const std::uint8_t*>(p);
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    return data_ == nullptr ? std::span<const std::uint8_t>{}
                            : std::span<const std::uint8_t>{data_, size_};
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

std::uint32_t le32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::optional<records::FileMetadata> read_metadata(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t& sections_at) {
  if (bytes.size() < 13) return std::nullopt;
  const std::uint32_t length = le32_at(bytes, 9);
  if (13 + std::uint64_t{length} > bytes.size()) return std::nullopt;
  auto parsed = records::parse_file_metadata_json(
      std::string_view(reinterpret_cast<const char*>(bytes.data() + 13), length));
  if (!parsed) return std::nullopt;
  sections_at = 13 + std::uint64_t{length};
  return std::move(*parsed);
}

struct FloorRun {
  std::uint64_t decompressed_bytes = 0;
  std::string error;
};

// Maps the file, parses its metadata, walks the sections in file order and decompresses each one
// into `buffer`, which is grown as needed and reused.
FloorRun decompress_all_sections(const std::filesystem::path& path, std::vector<char>& buffer,
                                 ZSTD_DCtx* dctx) {
  FloorRun run;
  const MappedFile file(path);
  const auto bytes = file.bytes();
  std::uint64_t offset = 0;
  const auto metadata = read_metadata(bytes, offset);
  if (!metadata) return {0, "cannot read the container's metadata"};
  std::vector<std::uint64_t> sizes{metadata->topology_compressed_size};
  for (const auto& section : metadata->column_sections) sizes.push_back(section.compressed_size);
  for (std::uint64_t size :
       {metadata->embeddings_compressed_size, metadata->timeseries_compressed_size,
        metadata->secondary_labels_compressed_size, metadata->vector_index_compressed_size,
        metadata->text_index_compressed_size}) {
    sizes.push_back(size);
  }
  for (std::uint64_t size : sizes) {
    if (size == 0) continue;
    if (offset + size > bytes.size()) return {0, "a section runs past the end of the file"};
    const std::uint8_t* src = bytes.data() + offset;
    const unsigned long long content = ZSTD_getFrameContentSize(src, size);
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR) {
      return {0, "a section's frame does not record its content size"};
    }
    if (buffer.size() < content) buffer.resize(content);
    const std::size_t n = ZSTD_decompressDCtx(dctx, buffer.data(), buffer.size(), src, size);
    if (ZSTD_isError(n)) return {0, ZSTD_getErrorName(n)};
    run.decompressed_bytes += n;
    offset += size;
  }
  benchmark::DoNotOptimize(buffer.data());
  return run;
}

using DctxHandle = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

struct Timings {
  double load_seconds = 0;
  double floor_seconds = 0;
  std::uint64_t decompressed_bytes = 0;
  std::string error;
};

// One load and one floor run, each timed on its own; the graph is dropped outside the timing.
Timings time_load_and_floor(const BenchContainer& c, std::vector<char>& buffer, ZSTD_DCtx* dctx) {
  Timings t;
  auto start = Clock::now();
  const FloorRun floor = decompress_all_sections(c.path, buffer, dctx);
  t.floor_seconds = seconds_since(start);
  if (!floor.error.empty()) {
    t.error = floor.error;
    return t;
  }
  t.decompressed_bytes = floor.decompressed_bytes;
  start = Clock::now();
  auto loaded = open_graph_path(c.path.string(), LoadOptions{});
  t.load_seconds = seconds_since(start);
  if (!loaded) t.error = loaded.error().message;
  return t;
}

void BM_ContainerLoadVsFloor(benchmark::State& state) {
  const BenchContainer* container = container_or_skip(state);
  if (container == nullptr) return;
  const BenchContainer& c = *container;
  std::vector<char> buffer;
  const DctxHandle dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  double load_total = 0, floor_total = 0, load_best = 1e300, floor_best = 1e300;
  std::uint64_t decompressed = 0;
  for (auto _ : state) {
    const Timings t = time_load_and_floor(c, buffer, dctx.get());
    if (!t.error.empty()) {
      state.SkipWithError(t.error.c_str());
      return;
    }
    state.SetIterationTime(t.load_seconds);
    load_total += t.load_seconds;
    floor_total += t.floor_seconds;
    load_best = std::min(load_best, t.load_seconds);
    floor_best = std::min(floor_best, t.floor_seconds);
    decompressed = t.decompressed_bytes;
  }
  const auto n = static_cast<double>(state.iterations());
  const double load_ms = load_total / n * 1e3, floor_ms = floor_total / n * 1e3;
  state.counters["nodes"] = static_cast<double>(c.nodes);
  state.counters["edges"] = static_cast<double>(c.edges);
  state.counters["file_MiB"] = static_cast<double>(c.file_bytes) / (1 << 20);
  state.counters["raw_MiB"] = static_cast<double>(decompressed) / (1 << 20);
  state.counters["load_ms"] = load_ms;
  state.counters["floor_ms"] = floor_ms;
  state.counters["ratio"] = load_ms / floor_ms;
  state.counters["best_ratio"] = load_best / floor_best;
  fmt::print(stderr,
             "container load: {:.1f} ms, decompression floor {:.1f} ms, ratio {:.2f} (goal < 1.5; "
             "best-of ratio {:.2f}; {} nodes, {} edges, {:.1f} MiB file, {:.1f} MiB "
             "decompressed)\n",
             load_ms, floor_ms, load_ms / floor_ms, load_best / floor_best, c.nodes, c.edges,
             static_cast<double>(c.file_bytes) / (1 << 20),
             static_cast<double>(decompressed) / (1 << 20));
}
BENCHMARK(BM_ContainerLoadVsFloor)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor alone, for a profile of the decompression without the loader around it; the first
// iteration also grows the reused buffer.
void BM_ContainerDecompressFloor(benchmark::State& state) {
  const BenchContainer* container = container_or_skip(state);
  if (container == nullptr) return;
  const BenchContainer& c = *container;
  std::vector<char> buffer;
  const DctxHandle dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  for (auto _ : state) {
    const FloorRun run = decompress_all_sections(c.path, buffer, dctx.get());
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      return;
    }
    state.SetBytesProcessed(state.bytes_processed() +
                            static_cast<std::int64_t>(run.decompressed_bytes));
  }
}
BENCHMARK(BM_ContainerDecompressFloor)->Iterations(5)->Unit(benchmark::kMillisecond);

// A figure from /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when absent.
struct PeakReport {
  std::uint64_t loaded = 0;
  std::uint64_t baseline_kib = 0;
  std::uint64_t peak_kib = 0;
  std::uint64_t hwm_reset = 0;
};

// Loads the container in a child: gives freed heap back to the system, resets the high-water mark
// to the current resident size (a forked child inherits its parent's), reads it as the baseline,
// loads, and reads it again.
std::optional<PeakReport> peak_of_load_in_child(const std::filesystem::path& path) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(fds[0]);
    PeakReport report;
    malloc_trim(0);
    if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      report.hwm_reset = ::write(fd, "5", 1) == 1 ? 1 : 0;
      ::close(fd);
    }
    report.baseline_kib = status_kib("VmHWM");
    {
      auto loaded = open_graph_path(path.string(), LoadOptions{});
      report.loaded = loaded ? 1 : 0;
      report.peak_kib = status_kib("VmHWM");
    }
    const bool sent = ::write(fds[1], &report, sizeof report) == sizeof report;
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  PeakReport report;
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return report;
}

void BM_ContainerLoadPeakMemory(benchmark::State& state) {
  const BenchContainer* container = container_or_skip(state);
  if (container == nullptr) return;
  const BenchContainer& c = *container;
  const MappedFile file(c.path);
  std::uint64_t sections_at = 0;
  const auto metadata = read_metadata(file.bytes(), sections_at);
  if (!metadata) {
    state.SkipWithError("cannot read the container's metadata");
    return;
  }
  const LoadEstimate estimate = estimate_load_memory(*metadata);
  const auto checked = check_load_memory(*metadata, ~std::uint64_t{0}, false);
  if (!checked) {
    state.SkipWithError(checked.error().message.c_str());
    return;
  }
  const std::uint64_t estimated_peak = *checked;
  std::optional<PeakReport> report;
  for (auto _ : state) {
    report = peak_of_load_in_child(c.path);
    if (!report || report->loaded == 0) {
      state.SkipWithError("the load in the child process failed");
      return;
    }
  }
  const double measured = static_cast<double>(report->peak_kib - report->baseline_kib) * 1024.0;
  const double mib = 1 << 20;
  state.counters["peak_MiB"] = measured / mib;
  state.counters["baseline_MiB"] = static_cast<double>(report->baseline_kib) / 1024.0;
  state.counters["estimate_MiB"] = static_cast<double>(estimated_peak) / mib;
  state.counters["estimate_ratio"] = static_cast<double>(estimated_peak) / measured;
  fmt::print(
      stderr,
      "container load peak: {:.1f} MiB over a {:.1f} MiB baseline (VmHWM{}); estimate {:.1f} "
      "MiB (rows {:.1f}, transient {:.1f}, index {:.1f}); estimate / measured {:.2f}\n",
      measured / mib, static_cast<double>(report->baseline_kib) / 1024.0,
      report->hwm_reset != 0 ? ", reset before the load" : ", inherited from the parent",
      static_cast<double>(estimated_peak) / mib, static_cast<double>(estimate.rows_term) / mib,
      static_cast<double>(estimate.transient_term) / mib,
      static_cast<double>(estimate.index_term) / mib,
      static_cast<double>(estimated_peak) / measured);
  // The topology's own size, for reading the peak against the estimate's terms.
  const std::uint64_t topology_at = sections_at;
  const std::uint64_t topology_size = metadata->topology_compressed_size;
  if (topology_at + topology_size <= file.bytes().size()) {
    const unsigned long long content =
        ZSTD_getFrameContentSize(file.bytes().data() + topology_at, topology_size);
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content != ZSTD_CONTENTSIZE_ERROR) {
      fmt::print(stderr, "topology section: {:.1f} MiB compressed, {:.1f} MiB decompressed\n",
                 static_cast<double>(topology_size) / mib, static_cast<double>(content) / mib);
    }
  }
  state.counters["node_slot_bytes"] = static_cast<double>(StableGraph::kNodeSlotBytes);
  state.counters["edge_slot_bytes"] = static_cast<double>(StableGraph::kEdgeSlotBytes);
  fmt::print(stderr, "slot graph: {} bytes a node slot (and a live bit), {} bytes an edge slot\n",
             StableGraph::kNodeSlotBytes, StableGraph::kEdgeSlotBytes);
}
BENCHMARK(BM_ContainerLoadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace container_load_bench
}  // namespace tarnel::engine

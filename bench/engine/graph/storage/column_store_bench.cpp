// Row reads and writes of the column store, and appends to file-backed vectors.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/graph/storage/column_store/column_store.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace column_store_bench {
namespace {

// Times single-row reads from a filled column store and pushes onto a vector opened over a file.
// Each read benchmark builds its own store with make_store before its loop, so the fill is
// untimed; the push benchmark uses no store and opens a new vector in each iteration.
constexpr std::uint32_t kRows = 100'000;

ColumnStore make_store() {
  ColumnStore s = column_store_over_mapped(nullptr);
  s.row_count = kRows;
  const InternedKey age = InternedKey::of("age");
  const InternedKey name = InternedKey::of("name");
  for (std::uint32_t r = 0; r < kRows; ++r) {
    (void)column_store_set_property(s, r, age, Value::int64(r), std::nullopt);
    (void)column_store_set_property(s, r, name, Value::string("n" + std::to_string(r)),
                                    std::nullopt);
  }
  return s;
}

void BM_ColumnStoreGetInt(benchmark::State& state) {
  const ColumnStore s = make_store();
  const InternedKey age = InternedKey::of("age");
  std::uint32_t r = 0;
  for (auto _ : state) {
    auto v = column_store_get(s, r, age);
    benchmark::DoNotOptimize(v);
    // 7919 shares no factor with 100,000, so the jumps reach every row before repeating: 0, 7919,
    // up to 95028, then 102947 wraps to 2947.
    r = (r + 7919) % kRows;
  }
}
BENCHMARK(BM_ColumnStoreGetInt);

void BM_ColumnStoreGetStr(benchmark::State& state) {
  const ColumnStore s = make_store();
  const InternedKey name = InternedKey::of("name");
  std::uint32_t r = 0;
  for (auto _ : state) {
    auto v = column_store_get_str(s, r, name);
    benchmark::DoNotOptimize(v);
    r = (r + 7919) % kRows;
  }
}
BENCHMARK(BM_ColumnStoreGetStr);

void BM_FileBackedPush(benchmark::State& state) {
  fixtures::FixtureDir dir;
  for (auto _ : state) {
    state.PauseTiming();
    const auto p = dir.write("v.bin", "");
    auto v = MmapOrVec<std::uint64_t>::open_writable(p.string(), 0);
    // Only the file write and the open are left out; v is destroyed at the end of the body with
    // the timer running.
    state.ResumeTiming();
    for (std::uint64_t i = 0; i < 1'000'000; ++i) benchmark::DoNotOptimize(v->push(i));
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_FileBackedPush)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace column_store_bench
}  // namespace tarnel::engine

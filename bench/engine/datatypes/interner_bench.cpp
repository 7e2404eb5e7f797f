// Interning throughput: new names (inserts), repeated names (lookups that find the entry) and
// resolving keys back to text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/datatypes/interner.h"

namespace tarnel::engine {
namespace interner_bench {
namespace {

std::vector<std::string> names(std::size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  // The names are distinct but share a 14-character prefix, so they differ only in their last one
  // to five characters at the sizes used here.
  for (std::size_t i = 0; i < n; ++i) out.push_back("property_name_" + std::to_string(i));
  return out;
}

void BM_InternNewNames(benchmark::State& state) {
  auto all = names(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // A new interner for each iteration keeps every intern an insert. Its construction and
    // destruction therefore count towards the measured time.
    StringInterner interner;
    for (const std::string& n : all) benchmark::DoNotOptimize(interner.intern(n));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InternNewNames)->Arg(1'000)->Arg(100'000);

void BM_InternKnownNames(benchmark::State& state) {
  auto all = names(static_cast<std::size_t>(state.range(0)));
  StringInterner interner;
  // This untimed pass fills the interner, so each call in the timed loop meets a name that is
  // already there.
  for (const std::string& n : all) benchmark::DoNotOptimize(interner.intern(n));
  for (auto _ : state) {
    for (const std::string& n : all) benchmark::DoNotOptimize(interner.intern(n));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InternKnownNames)->Arg(1'000)->Arg(100'000);

void BM_Resolve(benchmark::State& state) {
  auto all = names(static_cast<std::size_t>(state.range(0)));
  StringInterner interner;
  std::vector<InternedKey> keys;
  for (const std::string& n : all) keys.push_back(interner.intern(n).value());
  for (auto _ : state) {
    std::size_t bytes = 0;
    // Adding up the lengths gives one result that depends on every resolved text, so the compiler
    // cannot drop the lookups.
    for (InternedKey k : keys) bytes += interner.resolve(k)->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Resolve)->Arg(1'000)->Arg(100'000);

void BM_KeyOfName(benchmark::State& state) {
  // The count is fixed here rather than taken from an argument, and the items figure below repeats
  // it; change both together.
  auto all = names(1'000);
  for (auto _ : state) {
    std::uint64_t acc = 0;
    // The key comes from the text alone, with no interner involved, so this isolates the cost of
    // deriving it.
    for (const std::string& n : all) acc ^= InternedKey::of(n).value();
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1'000);
}
BENCHMARK(BM_KeyOfName);

}  // namespace
}  // namespace interner_bench
}  // namespace tarnel::engine

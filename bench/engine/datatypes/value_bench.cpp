// Compare, hash and format a mixed batch of values: the per-row costs of grouping, sorting and
// rendering query results.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine {
namespace value_bench {
namespace {

// The fixed seed gives every benchmark below the same batch, so their figures refer to the same
// data. One draw per value supplies both its kind, from the low three bits, and its content, which
// makes some contents depend on the kind.
std::vector<Value> mixed_values(std::size_t n) {
  std::mt19937_64 rng(42);
  std::vector<Value> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto r = rng();
    switch (r % 8) {
      case 0:
        // The shift drops the kind bits and leaves 56 bits, so the integer is never negative.
        out.push_back(Value::int64(static_cast<std::int64_t>(r >> 8)));
        break;
      case 1:
        // 53 bits remain, which a double holds exactly, and dividing by 1024 adds a fraction
        // without rounding: 1536 becomes 1.5.
        out.push_back(Value::float64(static_cast<double>(r >> 11) / 1024.0));
        break;
      case 2:
        // 100000 is a multiple of 8, so the remainder keeps the 2 that selected this case: r =
        // 100010 gives name_10. Only 12,500 different names are possible.
        out.push_back(Value::string("name_" + std::to_string(r % 100000)));
        break;
      case 3:
        // Bit 9 is used because the low three bits are fixed in this case; bit 0 would make every
        // boolean true.
        out.push_back(Value::boolean((r >> 9) & 1));
        break;
      case 4:
        // 40000 is also a multiple of 8, so the numbers run 4, 12, 20 and so on up to 39996.
        out.push_back(Value::date_time(Date{static_cast<std::int32_t>(r % 40000)}));
        break;
      case 5:
        out.push_back(Value());
        break;
      case 6:
        // Lists differ only in their first element, which has seven possible values, so equal
        // lists are common in the batch. The maps below likewise differ only in "a", with
        // thirteen.
        out.push_back(Value::list({Value::int64(static_cast<std::int64_t>(r % 7)),
                                   Value::string("x"), Value::float64(0.5)}));
        break;
      default: {
        std::vector<PropEntry> entries;
        entries.push_back(PropEntry{"a", Value::int64(static_cast<std::int64_t>(r % 13))});
        entries.push_back(PropEntry{"b", Value::string("v")});
        out.push_back(Value::map(prop_map_from_pairs(std::move(entries))));
        break;
      }
    }
  }
  return out;
}

constexpr std::size_t kBatch = 4096;

void BM_ValueCmp(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    int less = 0;
    // Neighbours come from separate draws, so about seven in eight pairs compare two different
    // kinds. Starting at 1 gives 4,095 comparisons, hence kBatch - 1 in the items figure.
    for (std::size_t i = 1; i < values.size(); ++i) less += value_cmp(values[i - 1], values[i]) < 0;
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (kBatch - 1)));
}
BENCHMARK(BM_ValueCmp);

void BM_ValueCompare(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    int less = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
      less += value_compare(values[i - 1], values[i]) < 0;
    }
    benchmark::DoNotOptimize(less);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (kBatch - 1)));
}
BENCHMARK(BM_ValueCompare);

void BM_ValueEq(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  std::vector<Value> copies;
  // Each value is later compared with its own clone, so strings, lists and maps match in content
  // and the comparison finds no early difference to stop at.
  for (const Value& v : values) copies.push_back(value_clone(v));
  for (auto _ : state) {
    int equal = 0;
    for (std::size_t i = 0; i < values.size(); ++i) equal += value_eq(values[i], copies[i]);
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_ValueEq);

void BM_ValueHash(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    std::uint64_t acc = 0;
    // Equal values cancel out in pairs under XOR; that is fine because acc only keeps the hashes
    // in use and is not itself a hash of the batch.
    for (const Value& v : values) acc ^= value_hash(v);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_ValueHash);

void BM_FormatValue(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Value& v : values) bytes += format_value(v, kTimestampFormatWithFraction).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_FormatValue);

void BM_ExportText(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Value& v : values) bytes += value_to_export_text(v).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_ExportText);

void BM_ValueClone(benchmark::State& state) {
  auto values = mixed_values(kBatch);
  for (auto _ : state) {
    for (const Value& v : values) {
      // The copy is destroyed at the end of each pass, so the time covers releasing it as well as
      // making it.
      Value c = value_clone(v);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_ValueClone);

}  // namespace
}  // namespace value_bench
}  // namespace tarnel::engine

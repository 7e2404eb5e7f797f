/*
 * Times the decoding of one compact-encoded list of mixed values. The bytes are written once
 * before the loop, and each iteration decodes them from the start through a new reader, with rates
 * given per list element and per encoded byte.
 */
#include "engine/datatypes/value_compact.h"

#include <benchmark/benchmark.h>

#include <string>

#include "engine/datatypes/calendar.h"
#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace value_compact_bench {
namespace {

// A list of `n` mixed scalars and small maps, as property payloads tend to be.
std::string mixed_list(int n) {
  fixtures::CompactWriter w;
  // The count goes ahead of the elements, so the loop has to write exactly n values after it.
  w.variant(13).count(static_cast<std::uint64_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (i % 5) {
      case 0:
        w.value(Value::int64(i * 7919));
        break;
      case 1:
        w.value(Value::float64(i * 0.5));
        break;
      case 2:
        w.value(Value::string("name-" + std::to_string(i)));
        break;
      case 3:
        // Days stop at 28, so the date exists in every month and the result can be dereferenced: i
        // = 33 gives 6 October 2003.
        w.value(Value::date_time(*make_date(2000 + i % 30, 1 + i % 12, 1 + i % 28)));
        break;
      default:
        w.value(Value::map(prop_map_from_pairs(
            {PropEntry{"a", Value::int64(i)}, PropEntry{"b", Value::boolean(i % 2 == 0)}})));
    }
  }
  return w.take();
}

void BM_DecodeValueCompactMixedList(benchmark::State& state) {
  const std::string bytes = mixed_list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    codec::CompactReader reader(bytes);
    auto value = decode_value_compact(reader);
    benchmark::DoNotOptimize(value->as_list().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeValueCompactMixedList)->Arg(100'000);

}  // namespace
}  // namespace value_compact_bench
}  // namespace tarnel::engine

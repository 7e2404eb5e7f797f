/*
 * Times zstd decoding and CRC-32 over inputs that are generated once before each timed loop, so
 * building and compressing them stays out of the measurement. For both decoders the reported
 * throughput counts decompressed bytes, not the compressed bytes handed in.
 */
#include "engine/base/codec/bounded_zstd.h"

#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/codec/crc32.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine::codec {
namespace bounded_zstd_bench {
namespace {

// Mildly compressible bytes, closer to real sections than zeros.
std::string sample(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 18 choose one of eight letters, so a byte carries at most three bits of
    // information and the text compresses. The lowest bits of this kind of generator repeat with
    // very short periods, which is why they are shifted away.
    out[i] = static_cast<char>("abcdefgh"[(x >> 16) & 7]);
  }
  return out;
}

void BM_DecodeZstdSection(benchmark::State& state) {
  const std::string compressed =
      fixtures::zstd_compress(sample(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto out = decode_zstd_section(fixtures::byte_span(compressed));
    benchmark::DoNotOptimize(out->buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeZstdSection)->Arg(1 << 16)->Arg(1 << 24);

void BM_DecodeZstdPayloadBombPastCap(benchmark::State& state) {
  // Output past the cap is only counted: the cost of refusing a bomb exactly.
  const std::string bomb = fixtures::zstd_zeros(std::uint64_t{1} << 30);
  for (auto _ : state) {
    // The cap is 1 MiB against 1 GiB of zeros, so 1,023 of every 1,024 output bytes lie beyond it.
    auto out = decode_zstd_payload(fixtures::byte_span(bomb), 1 << 20);
    benchmark::DoNotOptimize(out->length);
  }
  state.SetBytesProcessed(state.iterations() * (std::int64_t{1} << 30));
}
BENCHMARK(BM_DecodeZstdPayloadBombPastCap)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
  const std::string bytes = sample(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32_ieee(fixtures::byte_span(bytes)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(1 << 24);

}  // namespace
}  // namespace bounded_zstd_bench
}  // namespace tarnel::engine::codec

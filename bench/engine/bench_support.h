#pragma once
// What the whole-graph benchmarks share: the graph size they are asked for, a fixed random stream
// so every run builds the same graph, and the process's own memory figures.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tarnel::engine::bench {

// TARNEL_BENCH_NODES when it is a whole number from 10 to 1e8, else a million nodes.
inline std::uint64_t bench_node_count() {
  if (const char* raw = std::getenv("TARNEL_BENCH_NODES"); raw != nullptr && *raw != '\0') {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(raw, &end, 10);
    if (end != raw && *end == '\0' && n >= 10 && n <= 100'000'000) return n;
    fmt::print(stderr, "ignoring TARNEL_BENCH_NODES={}: expected a whole number 10..1e8\n", raw);
  }
  return 1'000'000;
}

// A command-line value that must be a positive whole number: `text` given for `flag`. Anything
// else ends the process with status 2 and says why.
inline std::uint64_t positive_number_argument(const char* text, std::string_view flag) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || v == 0) {
    fmt::print(stderr, "{} wants a positive whole number, not '{}'\n", flag, text);
    std::exit(2);
  }
  return v;
}

// splitmix64: a fixed, seedable stream.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// A "Name:   value kB" field of /proc/self/status (VmHWM, VmRSS, ...); 0 when absent.
inline std::uint64_t status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

}  // namespace tarnel::engine::bench

/*
 * Turns a per-thread 64-bit state into raw draws, which are then shaped into a unit double or a
 * UUID. The first draw on a thread goes through the seeding path; later draws only step the state.
 */
#include "engine/graph/cypher/exec/functions/random_values.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>

#include "engine/graph/cypher/exec/functions/family_support.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kSplitMixIncrement = 0x9e3779b97f4a7c15ULL;

std::atomic<std::uint64_t> seed_counter{0};

std::uint64_t split_mix_finalise(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ULL;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return z;
}

std::uint64_t fresh_seed() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::uint64_t clock = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  const std::uint64_t count = seed_counter.fetch_add(1, std::memory_order_relaxed);
  // The low bit is forced on because zero marks an unseeded state in random_draw, and xorshift
  // would map zero to zero for ever.
  return split_mix_finalise(clock + kSplitMixIncrement * count) | 1U;
}

}  // namespace

std::uint64_t random_draw() {
  thread_local std::uint64_t state = 0;
  if (state == 0) state = fresh_seed();
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Dropping 11 bits leaves 53, which a double holds exactly, so the largest result is 1 - 2^-53 and
// rounding never reaches 1.
double random_unit() { return static_cast<double>(random_draw() >> 11) * 0x1.0p-53; }

std::string random_uuid() {
  const std::uint64_t hi = random_draw();
  const std::uint64_t lo = random_draw();
  // The masks clear the version and variant bits before setting them: the third group starts with
  // 4, the fourth with 8, 9, a or b.
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff,
                     (hi & 0x0fff) | 0x4000, ((lo >> 48) & 0x3fff) | 0x8000,
                     lo & 0xffffffffffffULL);
}

EvalResult rand_call() { return Value::float64(random_unit()); }

EvalResult random_uuid_call(std::span<const Expression> args) {
  if (!args.empty()) return function_error("randomUUID() takes no arguments");
  return Value::string(random_uuid());
}

}  // namespace tarnel::engine::cypher

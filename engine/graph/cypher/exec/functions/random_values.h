#pragma once
// Random values of the utility family: rand() / random() and randomUUID().
//
// Each thread draws from its own xorshift64 state, seeded the first time the thread draws from
// the wall clock and a process-wide counter through the SplitMix64 finaliser, so that two threads
// seeded in the same nanosecond still differ. Sequences are not reproducible and cannot be seeded
// from a query; calls are never folded into constants, so every call draws afresh.
//
// Thread safety: the state is thread-local; the seeding counter is atomic.

#include <cstdint>
#include <span>
#include <string>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// One xorshift64 draw of the calling thread's generator.
[[nodiscard]] std::uint64_t random_draw();

// A multiple of 2^-53 in [0, 1).
[[nodiscard]] double random_unit();

// A version-4 UUID in lower-case hexadecimal, 36 characters with its hyphens.
[[nodiscard]] std::string random_uuid();

// rand() ignores its arguments; randomUUID() refuses any.
[[nodiscard]] EvalResult rand_call();
[[nodiscard]] EvalResult random_uuid_call(std::span<const Expression> args);

}  // namespace tarnel::engine::cypher

#pragma once
// Small pieces shared by the function families: the error value of a call and the size guard of
// functions whose result grows with their arguments.

#include <cstdint>
#include <string>
#include <utility>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"

namespace tarnel::engine::cypher {

// The call fails with `message`, which ends the query.
[[nodiscard]] inline EvalResult function_error(std::string message) {
  return std::unexpected(EngineError::execution(std::move(message)));
}

// The largest collection a single call may build: 256 MiB, counted as 32 bytes a value plus the
// bytes of the texts it holds.
inline constexpr std::uint64_t kCollectionSafetyBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kValueBytes = 32;

}  // namespace tarnel::engine::cypher

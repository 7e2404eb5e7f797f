#pragma once
// Turns a failed allocation while a graph grows into an error value. The engine runs inside a
// host process (a Python interpreter): running out of memory while appending a node, an edge or a
// journal entry must be reported to the caller, never end the host.

#include <new>
#include <stdexcept>
#include <utility>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

inline constexpr char kGraphGrowthFailed[] = "out of memory while growing the graph";

// Runs `grow` (returning a `Result<T, IoError>`) and maps an allocation failure inside it to an
// out-of-memory error with the text `kGraphGrowthFailed`. Writers order their steps so that every
// large allocation happens before the first change, leaving the graph as it was when one fails.
template <class Grow>
auto guard_growth(Grow&& grow) -> decltype(grow()) {
  try {
    return std::forward<Grow>(grow)();
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory(kGraphGrowthFailed));
  } catch (const std::length_error&) {
    return std::unexpected(IoError::out_of_memory(kGraphGrowthFailed));
  }
}

}  // namespace tarnel::engine

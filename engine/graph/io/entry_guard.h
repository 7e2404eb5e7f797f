#pragma once
// The last line of the loaders' entry points: the host process (a Python interpreter, a server)
// must never end because a hostile or damaged graph file made some library throw. Whatever escapes
// the load becomes an error value whose text begins "internal error: ", kind OutOfMemory for a
// refused allocation and Other for anything else.

#include <exception>
#include <new>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// Runs `load` (returning a Result<T, IoError>) and turns any exception into its error value.
template <class Load>
[[nodiscard]] auto guard_load(Load&& load) -> decltype(std::forward<Load>(load)()) {
  try {
    return std::forward<Load>(load)();
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory("internal error: out of memory while loading"));
  } catch (const std::exception& e) {
    return std::unexpected(IoError::other(fmt::format("internal error: {}", e.what())));
  } catch (...) {
    return std::unexpected(IoError::other("internal error: an unknown failure while loading"));
  }
}

}  // namespace tarnel::engine

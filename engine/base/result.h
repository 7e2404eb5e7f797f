#pragma once
// Errors are values. Every fallible function returns `std::expected<T, E>` with the error type of
// its component (`EngineError` in the engine, `CoreError` in the viewer); no exception crosses a
// component boundary. The macros below keep the propagation of an error to one line.

#include <expected>
#include <utility>

namespace tarnel::engine {

template <class T, class E>
using Result = std::expected<T, E>;

template <class E>
using Status = std::expected<void, E>;

}  // namespace tarnel::engine

#define TARNEL_CONCAT_INNER_(a, b) a##b
#define TARNEL_CONCAT_(a, b) TARNEL_CONCAT_INNER_(a, b)

// TARNEL_TRY(decl, expr): evaluates `expr` (an expected); on error returns that error from the
// enclosing function, otherwise declares `decl` from the moved value.
//   TARNEL_TRY(auto header, read_header(bytes));
#define TARNEL_TRY(decl, expr) TARNEL_TRY_IMPL_(TARNEL_CONCAT_(tarnel_try_, __LINE__), decl, expr)
#define TARNEL_TRY_IMPL_(tmp, decl, expr)                     \
  auto tmp = (expr);                                          \
  if (!tmp.has_value()) {                                     \
    return std::unexpected(std::move(tmp).error());           \
  }                                                           \
  decl = std::move(tmp).value()

// TARNEL_TRY_VOID(expr): evaluates `expr`; on error returns that error.
#define TARNEL_TRY_VOID(expr) TARNEL_TRY_VOID_IMPL_(TARNEL_CONCAT_(tarnel_try_, __LINE__), expr)
#define TARNEL_TRY_VOID_IMPL_(tmp, expr)            \
  do {                                              \
    auto tmp = (expr);                              \
    if (!tmp.has_value()) {                         \
      return std::unexpected(std::move(tmp).error()); \
    }                                               \
  } while (false)

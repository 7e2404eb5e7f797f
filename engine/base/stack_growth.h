#pragma once
// Stack growth on demand for deep recursion over trees built from untrusted input.
//
// Recursive code calls `maybe_grow` at each level. While enough stack remains below the caller's
// frame the function runs directly; once less than `red_zone` bytes remain it runs on a freshly
// allocated stack segment of `segment_size` bytes, which is released when the function returns. A
// recursion of any depth therefore costs heap, not thread stack. Segments nest: a function running
// on a segment may switch to a further segment.
//
// Thread safety: every thread tracks its own current stack; any thread may call these functions.
// The function must not throw (the engine does not use exceptions) and must not unwind across the
// switch.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnel::engine {

inline constexpr std::size_t kStackRedZone = 128 * 1024;
inline constexpr std::size_t kStackSegmentSize = 4 * 1024 * 1024;

// Bytes of stack left below the caller's frame on the stack this thread currently runs on.
[[nodiscard]] std::size_t remaining_stack();

// Runs `fn(arg)` on a new stack segment of at least `segment_size` bytes. Should the segment not be
// allocatable, runs it on the current stack.
void run_on_new_stack(std::size_t segment_size, void (*fn)(void*), void* arg);

// Runs `fn()` and returns its result; on a new segment when less than `red_zone` bytes remain.
template <class F>
decltype(auto) maybe_grow(F&& fn, std::size_t red_zone = kStackRedZone,
                          std::size_t segment_size = kStackSegmentSize) {
  using R = std::invoke_result_t<F&>;
  if (remaining_stack() >= red_zone) return std::forward<F>(fn)();
  if constexpr (std::is_void_v<R>) {
    run_on_new_stack(
        segment_size, [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &fn);
  } else {
    struct Call {
      std::remove_reference_t<F>* fn;
      std::optional<R> result;
    } call{&fn, std::nullopt};
    run_on_new_stack(
        segment_size,
        [](void* p) {
          auto* c = static_cast<Call*>(p);
          c->result.emplace((*c->fn)());
        },
        &call);
    return R(std::move(*call.result));
  }
}

}  // namespace tarnel::engine

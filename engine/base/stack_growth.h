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
#include <cstdint>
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

namespace stack_growth_detail {

// The largest stack size limit for which the address space below the initial stack is known to be
// free: the kernel keeps at least this much room between the stack's top and the mappings below it.
inline constexpr std::uint64_t kMaxInitialStackLimit = std::uint64_t{128} << 20;

// The lowest address the process's initial stack may grow down to, given an address `top_byte` in
// the stack's highest page and the stack size limit: the top, rounded up to whole pages, less the
// limit rounded down to whole pages. None for a page size that is not a power of two, a limit above
// `kMaxInitialStackLimit` or of less than a page, or a top too low for the limit.
[[nodiscard]] std::optional<std::uintptr_t> initial_stack_low(std::uintptr_t top_byte,
                                                              std::uint64_t limit,
                                                              std::size_t page);

// The same for this process, from the program path that the kernel stores at the top of the stack
// and the current stack size limit, without reading the memory map. None when the limit is
// unlimited or too large (see above), the path is unknown, or the caller's frame is not on the
// stack so found; callers then ask the thread library. Meaningful on the initial thread only.
[[nodiscard]] std::optional<std::uintptr_t> main_thread_stack_low();

}  // namespace stack_growth_detail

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

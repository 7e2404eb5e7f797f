#include "engine/base/stack_growth.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define TARNEL_ASAN_FIBERS 1
#endif

namespace tarnel::engine {
namespace {

// The lowest usable address of the stack this thread currently runs on; 0 until first asked.
thread_local std::uintptr_t tls_stack_low = 0;

// The lowest usable address of the calling thread's own stack as the thread library reports it;
// for the process's initial thread the library reads the whole memory map, which is slow when many
// files are mapped.
std::uintptr_t library_stack_low() {
  pthread_attr_t attr;
  void* addr = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  if (addr == nullptr) {
    // Unknown layout: assume a conservative 1 MiB below the current frame.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - (1u << 20);
  }
  return reinterpret_cast<std::uintptr_t>(addr) + guard;
}

std::uintptr_t thread_stack_low() {
  if (tls_stack_low != 0) return tls_stack_low;
  std::uintptr_t low = 0;
  if (getpid() == gettid()) {
    if (const auto bound = stack_growth_detail::main_thread_stack_low()) low = *bound;
  }
  tls_stack_low = low != 0 ? low : library_stack_low();
  return tls_stack_low;
}

struct SegmentCall {
  void (*fn)(void*);
  void* arg;
  ucontext_t caller;
#if TARNEL_ASAN_FIBERS
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
#endif
};

thread_local SegmentCall* tls_pending = nullptr;

void segment_entry() {
  SegmentCall* call = tls_pending;
#if TARNEL_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &call->caller_bottom, &call->caller_size);
#endif
  call->fn(call->arg);
#if TARNEL_ASAN_FIBERS
  // The segment is about to be left for good.
  __sanitizer_start_switch_fiber(nullptr, call->caller_bottom, call->caller_size);
#endif
  // Returning resumes `caller` through uc_link.
}

}  // namespace

namespace stack_growth_detail {

std::optional<std::uintptr_t> initial_stack_low(std::uintptr_t top_byte, std::uint64_t limit,
                                                std::size_t page) {
  if (page == 0 || (page & (page - 1)) != 0 || limit > kMaxInitialStackLimit) return std::nullopt;
  if (top_byte > UINTPTR_MAX - page) return std::nullopt;
  const std::uintptr_t top = (top_byte + page) & ~(std::uintptr_t{page} - 1);
  const std::uintptr_t size = static_cast<std::uintptr_t>(limit) & ~(std::uintptr_t{page} - 1);
  if (size == 0 || size >= top) return std::nullopt;
  return top - size;
}

std::optional<std::uintptr_t> main_thread_stack_low() {
  // The kernel copies the program's path name first, right below the top of the initial stack.
  const auto* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (path == nullptr) return std::nullopt;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const auto page = static_cast<long>(sysconf(_SC_PAGESIZE));
  if (page <= 0) return std::nullopt;
  const auto low =
      initial_stack_low(reinterpret_cast<std::uintptr_t>(path) + std::strlen(path),
                        static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::size_t>(page));
  // The caller's frame must lie on that stack, else its layout is not the one assumed above.
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!low || here <= *low || here > reinterpret_cast<std::uintptr_t>(path)) return std::nullopt;
  return low;
}

}  // namespace stack_growth_detail

std::size_t remaining_stack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t low = thread_stack_low();
  return here > low ? here - low : 0;
}

void run_on_new_stack(std::size_t segment_size, void (*fn)(void*), void* arg) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t usable = (segment_size + page - 1) / page * page;
  const std::size_t total = usable + page;  // one guard page below the segment
  void* mem =
      mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mem == MAP_FAILED) {
    fn(arg);
    return;
  }
  mprotect(mem, page, PROT_NONE);
  char* base = static_cast<char*>(mem) + page;

  SegmentCall call{fn, arg, {}};
  ucontext_t segment;
  getcontext(&segment);
  segment.uc_stack.ss_sp = base;
  segment.uc_stack.ss_size = usable;
  segment.uc_link = &call.caller;
  makecontext(&segment, segment_entry, 0);

  const std::uintptr_t saved_low = thread_stack_low();
  SegmentCall* saved_pending = tls_pending;
  tls_pending = &call;
  tls_stack_low = reinterpret_cast<std::uintptr_t>(base);
#if TARNEL_ASAN_FIBERS
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, base, usable);
#endif
  swapcontext(&call.caller, &segment);
#if TARNEL_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  tls_stack_low = saved_low;
  tls_pending = saved_pending;
  munmap(mem, total);
}

}  // namespace tarnel::engine

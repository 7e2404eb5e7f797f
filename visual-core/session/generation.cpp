/*
 * Joins the process id, the wall clock and a process-wide counter into one text. The counter alone
 * keeps two calls in one process apart, since the clock may repeat or step back.
 */
#include "visual-core/session/generation.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

namespace tarnel::visual {
namespace {

std::atomic<std::uint64_t> g_session_generation_counter{0};

}  // namespace

std::string session_generation_new() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before 1970 counts as 0 instead of wrapping to a huge unsigned number.
  const std::uint64_t unix_nanos = nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
  const std::uint64_t counter =
      g_session_generation_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("{}-{}-{}", static_cast<long>(::getpid()), unix_nanos, counter);
}

}  // namespace tarnel::visual

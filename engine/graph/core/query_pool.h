#pragma once
// The engine's query thread pool: one process-wide work-stealing arena on which parallel node
// scans and graph algorithms run their chunks.
//
// The arena is created on first use with `TARNEL_QUERY_THREADS` threads (a positive integer), else
// one per CPU; its worker threads carry 8 MiB stacks and are named "tarnel-query-N". A setting that
// is not a positive integer is ignored.
//
// Thread safety: any thread may submit work; `run_query_chunks` returns when every chunk has run.
// Chunks must not throw.

#include <cstddef>
#include <functional>

namespace tarnel::engine {

inline constexpr std::size_t kQueryThreadStackBytes = std::size_t{8} << 20;

// The number of threads the arena has (or will have once created).
[[nodiscard]] std::size_t query_thread_count();

// Calls `chunk(i)` for every i in [0, count) on the query arena, in no fixed order and possibly
// concurrently; the calling thread takes part.
void run_query_chunks(std::size_t count, const std::function<void(std::size_t)>& chunk);

}  // namespace tarnel::engine

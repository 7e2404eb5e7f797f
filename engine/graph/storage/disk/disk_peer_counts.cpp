#include "engine/graph/storage/disk/disk_peer_counts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kDiskPeerCountsDeadlineStride = std::uint64_t{1} << 20;

std::uintptr_t page_size() {
  static const std::uintptr_t size = [] {
    const long s = ::sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<std::uintptr_t>(s) : std::uintptr_t{4096};
  }();
  return size;
}

// Advice on the endpoint file's mapping around a full scan; failures are ignored.
void advise_endpoints(const DiskGraph& g, int advice) {
  const auto& endpoints = g.arrays.edge_endpoints;
  if (!endpoints.is_file_backed() || endpoints.empty()) return;
  const auto view = endpoints.as_slice();
  const auto start = reinterpret_cast<std::uintptr_t>(view.data());
  const std::uintptr_t aligned = start & ~(page_size() - 1);
  const std::size_t length = view.size_bytes() + (start - aligned);
  (void)::madvise(reinterpret_cast<void*>(aligned), length, advice);
}

// The pair range [begin, end) of type index i, when the arrays describe one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> pair_range(const DiskArrays& a,
                                                                  std::uint64_t i) {
  const auto begin = a.peer_count_offsets.try_get(i);
  const auto end = a.peer_count_offsets.try_get(i + 1);
  if (!begin || !end || *begin > *end || *end > a.peer_count_entries.size() / 2) {
    return std::nullopt;
  }
  return std::pair{*begin, *end};
}

}  // namespace

std::optional<PeerCounts> disk_peer_count_build(const DiskGraph& g, std::uint64_t t) {
  const auto& types = g.arrays.peer_count_types;
  std::uint64_t lo = 0;
  std::uint64_t hi = types.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint64_t key = types.get(mid);
    if (key < t) {
      lo = mid + 1;
    } else if (t < key) {
      hi = mid;
    } else {
      PeerCounts counts;
      const auto range = pair_range(g.arrays, mid);
      if (!range) return counts;
      counts.reserve(range->second - range->first);
      for (std::uint64_t j = range->first; j < range->second; ++j) {
        counts[g.arrays.peer_count_entries.get(2 * j)] = g.arrays.peer_count_entries.get(2 * j + 1);
      }
      return counts;
    }
  }
  return std::nullopt;
}

Result<PeerCounts, std::string> disk_peer_count_scan(const DiskGraph& g, std::uint64_t t,
                                                     bool by_source, Deadline deadline) {
  advise_endpoints(g, MADV_SEQUENTIAL);
  PeerCounts counts;
  for (std::uint64_t i = 0; i < g.next_edge_idx; ++i) {
    if (!deadline.is_none() && i % kDiskPeerCountsDeadlineStride == 0 && deadline.passed()) {
      advise_endpoints(g, MADV_DONTNEED);
      return std::unexpected(std::string(kQueryTimedOut));
    }
    const EdgeEndpoint ep = disk_edge_endpoint(g, static_cast<std::uint32_t>(i));
    if (ep.is_deleted() || ep.connection_type != t) continue;
    ++counts[by_source ? ep.source : ep.target];
  }
  advise_endpoints(g, MADV_DONTNEED);
  return counts;
}

Result<MergedPeerCounts, IoError> merge_segment_peer_counts(
    std::span<const DiskArrays* const> segments) {
  std::map<std::uint64_t, std::map<std::uint32_t, std::uint64_t>> sums;
  for (const DiskArrays* segment : segments) {
    for (std::uint64_t i = 0; i < segment->peer_count_types.size(); ++i) {
      auto& per_node = sums[segment->peer_count_types.get(i)];
      const auto range = pair_range(*segment, i);
      if (!range) continue;
      for (std::uint64_t j = range->first; j < range->second; ++j) {
        auto& sum = per_node[segment->peer_count_entries.get(2 * j)];
        sum += segment->peer_count_entries.get(2 * j + 1);
      }
    }
  }
  MergedPeerCounts out;
  std::uint64_t running = 0;
  for (const auto& [type, per_node] : sums) {
    TARNEL_TRY_VOID(out.types.push(type));
    TARNEL_TRY_VOID(out.offsets.push(running));
    for (const auto& [node, sum] : per_node) {
      TARNEL_TRY_VOID(out.entries.push(node));
      TARNEL_TRY_VOID(
          out.entries.push(static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu))));
    }
    running += per_node.size();
  }
  TARNEL_TRY_VOID(out.offsets.push(running));
  return out;
}

}  // namespace tarnel::engine

#pragma once
// The edges a disk graph takes in deferred-bulk mode: endpoint records appended to a file-backed
// vector instead of the adjacency side tables, to be folded into the arrays by whoever builds
// them later.
//
// Pending edge p has edge index `edge bound + p` (the graph's `next_edge_idx` is the edge bound
// plus the pending count while the mode is on). The backing file lives in a private directory of
// the engine's temp root, created at the first push and removed with the vector; the graph's own
// directory is never written.
//
// Thread safety: none of its own; the owning graph's writer has exclusive access.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_arrays.h"
#include "engine/graph/storage/mapped/mmap_vec.h"

namespace tarnel::engine {

class PendingEdges {
 public:
  PendingEdges() = default;
  PendingEdges(PendingEdges&& other) noexcept;
  PendingEdges& operator=(PendingEdges&& other) noexcept;
  PendingEdges(const PendingEdges&) = delete;
  PendingEdges& operator=(const PendingEdges&) = delete;
  // Removes the private directory and the file in it.
  ~PendingEdges();

  [[nodiscard]] std::uint64_t size() const { return edges_.size(); }
  [[nodiscard]] bool empty() const { return edges_.empty(); }
  // Pending edge p, or none past the end.
  [[nodiscard]] std::optional<EdgeEndpoint> get(std::uint64_t p) const { return edges_.try_get(p); }
  // Appends one record, creating the backing file first when there is none. On error (the
  // directory or file cannot be made, the file cannot grow) nothing changes.
  [[nodiscard]] Status<IoError> push(const EdgeEndpoint& edge);
  // Drops every pending edge and removes the file and its directory.
  void clear() { release(); }
  // The private directory holding the file; empty before the first push.
  [[nodiscard]] const std::filesystem::path& directory() const { return dir_; }
  [[nodiscard]] bool is_file_backed() const { return edges_.is_file_backed(); }

 private:
  void release();
  [[nodiscard]] Status<IoError> push_unguarded(const EdgeEndpoint& edge);

  MmapOrVec<EdgeEndpoint> edges_;
  std::filesystem::path dir_;
};

}  // namespace tarnel::engine

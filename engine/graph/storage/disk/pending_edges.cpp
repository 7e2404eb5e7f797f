/*
 * Collects edge endpoints in a file-backed vector inside a private temporary directory. The first
 * push creates the directory and file, and later pushes only append. Assignment, clearing and
 * destruction share one release step, so a directory has one owner at a time.
 */
#include "engine/graph/storage/disk/pending_edges.h"

#include <new>
#include <utility>

#include "engine/base/temp_dir.h"

namespace tarnel::engine {

// The exchange leaves the source with an empty path, so its destructor removes nothing from the
// directory now owned here.
PendingEdges::PendingEdges(PendingEdges&& other) noexcept
    : edges_(std::move(other.edges_)), dir_(std::exchange(other.dir_, {})) {}

PendingEdges& PendingEdges::operator=(PendingEdges&& other) noexcept {
  if (this != &other) {
    release();
    edges_ = std::move(other.edges_);
    dir_ = std::exchange(other.dir_, {});
  }
  return *this;
}

PendingEdges::~PendingEdges() { release(); }

void PendingEdges::release() {
  edges_ = MmapOrVec<EdgeEndpoint>();  // unmap before the file goes
  if (!dir_.empty()) remove_private_dir(dir_);
  dir_.clear();
}

Status<IoError> PendingEdges::push(const EdgeEndpoint& edge) {
  try {
    return push_unguarded(edge);
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory("memory allocation failed"));
  }
}

Status<IoError> PendingEdges::push_unguarded(const EdgeEndpoint& edge) {
  if (dir_.empty()) {
    TARNEL_TRY(auto dir, create_private_temp_dir(kSpillPrefix));
    const auto path = dir / "pending_edges.bin";
    auto opened = [&]() -> Result<MmapOrVec<EdgeEndpoint>, IoError> {
      TARNEL_TRY_VOID(write_private_file(path, {}));
      return MmapOrVec<EdgeEndpoint>::open_writable(path.string(), 0);
    }();
    // Members are assigned only after the file opens, so a failed first push leaves `dir_` empty
    // and the next push starts again.
    if (!opened) {
      remove_private_dir(dir);
      return std::unexpected(std::move(opened).error());
    }
    edges_ = std::move(*opened);
    dir_ = std::move(dir);
  }
  return edges_.push(edge);
}

}  // namespace tarnel::engine

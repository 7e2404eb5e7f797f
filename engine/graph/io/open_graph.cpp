/*
 * Routes a path or a buffer to the loader that fits it. `open_path` sends directories to
 * `open_directory` and reads or maps other files, and every single-file source, the caller's
 * buffer included, ends in `load_checked`. Both public functions run their work inside
 * `guard_load`. File bytes stay owned by the opening function until the load has returned.
 */
#include "engine/graph/io/open_graph.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/base/read_file.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/io/container/container_header.h"
#include "engine/graph/io/container/container_loader.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/entry_guard.h"
#include "engine/graph/io/file_errors.h"
#include "engine/graph/storage/disk/read_only_mapping.h"

namespace tarnel::engine {
namespace {

// The header check comes first because the version it yields is an input to the loader. `label` is
// how the source is named to that check: the quoted path or "the byte buffer".
Result<std::shared_ptr<DirGraph>, IoError> load_checked(std::span<const std::uint8_t> bytes,
                                                        std::string_view label,
                                                        const LoadOptions& options) {
  TARNEL_TRY(const std::string version, check_container_header(bytes, label));
  return load_portable_graph(bytes, version, options);
}

// Reads at explicit offsets, so the descriptor's own position is neither used nor moved. A short
// read continues from `done`, and bytes appended after `size` was taken are not read.
Result<std::vector<std::uint8_t>, IoError> read_whole(int fd, std::uint64_t size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      // A signal interrupted the call before any data arrived; retry at the same offset.
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;  // the file shrank: read what is there
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

Result<std::shared_ptr<DirGraph>, IoError> open_directory(std::string_view path,
                                                          const LoadOptions& options) {
  // An absent mode or an explicit Disk passes; another mode is refused before the directory is
  // loaded.
  if (options.storage_mode && *options.storage_mode != StorageMode::Disk) {
    return std::unexpected(IoError::invalid_input(disk_directory_refusal(*options.storage_mode)));
  }
  return load_disk_graph_dir(std::filesystem::path(std::string(path)));
}

Result<std::shared_ptr<DirGraph>, IoError> open_path(std::string_view path,
                                                     const LoadOptions& options) {
  const std::string text(path);
  struct stat info {};
  // The NUL test must precede `stat`: `c_str()` would end at the NUL, and a different, shorter
  // path would be examined. A failed `stat` is not reported here; the path falls through to the
  // open below, which produces the error.
  if (text.find('\0') == std::string::npos && ::stat(text.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    return open_directory(path, options);
  }
  if (text.find('\0') != std::string::npos) {
    return std::unexpected(io_error_with_context(
        "opening", path, IoError::invalid_input("file name contained an unexpected NUL byte")));
  }
  auto opened = open_regular_file(text);
  if (!opened) {
    // The refusal of a special file names the path already.
    if (opened.error().kind == IoErrorKind::InvalidInput) return std::unexpected(opened.error());
    return std::unexpected(io_error_with_context("opening", path, opened.error()));
  }
  // The descriptor belongs to `opened`, which stays in scope until the load is done.
  const int fd = opened->fd();
  const auto size = opened->size();
  const std::string label = fmt::format("'{}'", path);
  // A file of 65,535 bytes is read whole and one of 65,536 is mapped.
  if (size < kReadWholeFileBelow) {
    auto bytes = read_whole(fd, size);
    if (!bytes) return std::unexpected(io_error_with_context("reading", path, bytes.error()));
    // Tests the bytes actually read, so it also catches a file that shrank after its size was
    // taken. The mapped branch needs no such test, since its size is at least 65,536.
    if (bytes->size() < 4) return std::unexpected(file_too_small_error());
    return load_checked(*bytes, label, options);
  }
  auto mapping = disk::ReadOnlyMapping::map(fd, static_cast<std::size_t>(size));
  if (!mapping) {
    return std::unexpected(io_error_with_context(fmt::format("memory-mapping {} bytes of", size),
                                                 path, mapping.error()));
  }
  // `raw` points into the mapping, so `mapping` must stay alive until `load_checked` returns.
  const auto raw = (*mapping)->bytes();
  return load_checked({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}, label,
                      options);
}

}  // namespace

Result<std::shared_ptr<DirGraph>, IoError> open_graph_path(std::string_view path,
                                                           const LoadOptions& options) {
  auto graph = guard_load([&] { return open_path(path, options); });
  // The graph's first query should not wait for the query pool's threads.
  if (graph) start_query_pool_in_background();
  return graph;
}

Result<std::shared_ptr<DirGraph>, IoError> open_graph_bytes(std::span<const std::uint8_t> bytes,
                                                            const LoadOptions& options) {
  // The length is checked before the header, so a tiny buffer gets its own message.
  if (bytes.size() < 4) {
    return std::unexpected(
        IoError::invalid_data("Byte buffer is too small to be a valid tarnel graph."));
  }
  return guard_load([&] { return load_checked(bytes, "the byte buffer", options); });
}

}  // namespace tarnel::engine

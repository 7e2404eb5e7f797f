#pragma once
// Cleaning up the saved-query store by hand: the store never removes a file by itself, so these
// are what a person uses through `tarnel-visual queries list | rm | prune`. Each works on the
// directory the caller gives (the store directory, `queries_dir()`), takes no store lock, and
// sees only the store files of store_listing.h (a missing directory has none; staging files and
// names without the exact "json" extension are never listed, removed or pruned).
//
//   scan_store_files    one summary per store file, in listing order
//   remove_store_file   removes the store file of exactly that name (its own last component)
//   prune_store_files   removes (a dry run only names) the files whose graph is gone
//
// A file that cannot be read or decoded summarises as "<unreadable>" with no path, no entries and
// its size, and is never pruned; the unbound file records no graph and is never pruned. A graph is
// gone only when looking it up (following links) says it does not exist (ENOENT, ENOTDIR) or
// finds something other than a regular file: a graph behind a permission or I/O error is kept.
// Listing and deleting failures are the system's errors; a prune stops at its first failed
// deletion, the files already deleted staying deleted.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/io_error.h"

namespace tarnel::server {

inline constexpr std::string_view kUnreadableStoreLabel = "<unreadable>";

struct StoreSummary {
  // The file's own name, invalid UTF-8 replaced.
  std::string file;
  std::string graph_label;
  std::optional<std::string> graph_path;
  std::uint64_t saved = 0;
  std::uint64_t history = 0;
  // The size the file system reports, taken before reading; 0 when it cannot be had.
  std::uint64_t bytes = 0;
  bool graph_missing = false;

  friend bool operator==(const StoreSummary&, const StoreSummary&) = default;
};

[[nodiscard]] std::expected<std::vector<StoreSummary>, engine::IoError> scan_store_files(
    const std::filesystem::path& dir);
[[nodiscard]] std::expected<bool, engine::IoError> remove_store_file(
    const std::filesystem::path& dir, std::string_view file);
[[nodiscard]] std::expected<std::vector<std::string>, engine::IoError> prune_store_files(
    const std::filesystem::path& dir, bool dry_run);

// Whether a graph path counts as gone, from its lookup: `error` the lookup's error number (0 when
// it succeeded), `regular_file` what it found then.
[[nodiscard]] bool graph_lookup_missing(int error, bool regular_file);

}  // namespace tarnel::server

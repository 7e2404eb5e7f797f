/*
 * Lists a directory's store files and derives the staging name for one of them, whose different
 * extension keeps it out of that listing.
 */
#include "visual-cli/saved_queries/store_listing.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace tarnel::server {

std::expected<std::vector<std::filesystem::path>, engine::IoError> list_store_files(
    const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return files;
    return std::unexpected(engine::IoError::from_errno(ec.value()));
  }
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = it->path();
    if (path.extension() == ".json") files.push_back(path);
  }
  // Directory iteration has no defined order.
  std::sort(files.begin(), files.end());
  return files;
}

std::filesystem::path store_staging_file(const std::filesystem::path& store_file) {
  std::filesystem::path staging = store_file;
  // The process id keeps processes apart; threads of one process get the same name for one store
  // file.
  staging.replace_extension(".tmp" + std::to_string(::getpid()));
  return staging;
}

}  // namespace tarnel::server

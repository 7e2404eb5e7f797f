/*
 * Summarises, removes and prunes the store files of a directory, all starting from its sorted
 * listing. A scan turns each file into a summary that notes whether the recorded graph is gone,
 * and pruning deletes the files so marked. A store file that cannot be read or decoded still gets
 * a summary.
 */
#include "visual-cli/saved_queries/store_maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/read_file.h"
#include "visual-cli/saved_queries/store_listing.h"
#include "visual-cli/views/query_store_file.h"

namespace tarnel::server {

namespace {

bool store_graph_missing(const std::string& graph_path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts as present and a dangling one
  // as missing.
  if (::stat(graph_path.c_str(), &info) != 0) return graph_lookup_missing(errno, false);
  return graph_lookup_missing(0, S_ISREG(info.st_mode));
}

StoreSummary store_summary(const std::filesystem::path& path) {
  StoreSummary summary;
  summary.file = engine::lossy_utf8(path.filename().native());
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // On failure file_size returns the largest value of its type, so the size is reported as 0
  // instead.
  summary.bytes = ec ? 0 : static_cast<std::uint64_t>(size);
  // Set before reading, so that both early returns below leave this label in place.
  summary.graph_label = std::string(kUnreadableStoreLabel);
  auto bytes = engine::read_whole_file(path);
  if (!bytes) return summary;
  auto file = deserialize_store_file_from_json(*bytes);
  if (!file) return summary;
  summary.graph_label = std::move(file->graph_label);
  summary.saved = file->saved.size();
  summary.history = file->history.size();
  // The lookup needs the path before the next line moves it away.
  if (file->graph_path) summary.graph_missing = store_graph_missing(*file->graph_path);
  summary.graph_path = std::move(file->graph_path);
  return summary;
}

}  // namespace

bool graph_lookup_missing(int error, bool regular_file) {
  // Other errors, such as EACCES, do not prove the graph gone, so its store is kept. A successful
  // lookup of a directory gives (0, false) and counts as missing.
  if (error != 0) return error == ENOENT || error == ENOTDIR;
  return !regular_file;
}

std::expected<std::vector<StoreSummary>, engine::IoError> scan_store_files(
    const std::filesystem::path& dir) {
  auto files = list_store_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));
  std::vector<StoreSummary> summaries;
  summaries.reserve(files->size());
  for (const std::filesystem::path& path : *files) summaries.push_back(store_summary(path));
  return summaries;
}

std::expected<bool, engine::IoError> remove_store_file(const std::filesystem::path& dir,
                                                       std::string_view file) {
  auto files = list_store_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));
  for (const std::filesystem::path& path : *files) {
    // The name is matched against the listing and never joined to the directory, so "../x.json"
    // matches nothing and the result is false.
    if (path.filename().native() != file) continue;
    if (::unlink(path.c_str()) != 0) return std::unexpected(engine::IoError::from_errno(errno));
    return true;
  }
  return false;
}

std::expected<std::vector<std::string>, engine::IoError> prune_store_files(
    const std::filesystem::path& dir, bool dry_run) {
  auto summaries = scan_store_files(dir);
  if (!summaries) return std::unexpected(std::move(summaries.error()));
  std::vector<std::string> pruned;
  for (StoreSummary& summary : *summaries) {
    if (!summary.graph_missing) continue;
    if (!dry_run && ::unlink((dir / summary.file).c_str()) != 0) {
      // The first failed deletion ends the run with its error; earlier deletions stand.
      return std::unexpected(engine::IoError::from_errno(errno));
    }
    // A dry run reaches this line too, so it reports the names that would be deleted. The move
    // must follow the unlink, which uses the name.
    pruned.push_back(std::move(summary.file));
  }
  return pruned;
}

}  // namespace tarnel::server

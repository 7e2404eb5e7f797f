/*
 * Builds graphs, each numbered from one process-wide counter, and on teardown of a spill list
 * deletes the listed directories that pass the ownership test.
 */
#include "engine/graph/core/dir_graph.h"

#include <atomic>
#include <system_error>

#include "engine/base/temp_dir.h"

namespace tarnel::engine {
namespace {

std::atomic<std::uint64_t> g_graph_counter{1};

// Prefixes of the directories the engine makes for itself under the temp root.
constexpr std::string_view kEnginePrefix = "tarnel_";

}  // namespace

DirGraph::DirGraph(GraphBackend backend_in, std::string library_version_in,
                   std::uint32_t format_version_in)
    : graph_number(g_graph_counter.fetch_add(1)),
      library_version(std::move(library_version_in)),
      format_version(format_version_in),
      backend(std::move(backend_in)) {}

DirGraph::~DirGraph() = default;

// The last holder let go: no graph can read the directories any more.
SpillDirs::~SpillDirs() {
  for (const auto& dir : paths) {
    if (is_engine_private_dir(dir)) remove_private_dir(dir);
  }
}

DirGraph new_graph() {
  return DirGraph(GraphBackend::memory(memory_graph_from_stable_graph(StableGraph())),
                  kLibraryVersion, kFormatVersion);
}

DirGraph new_graph_for_load(GraphBackend backend) {
  return DirGraph(std::move(backend), std::string(), 0);
}

bool is_engine_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // Both sides are canonicalised, so a temp root reached through a symlink still compares equal to
  // the parent. An error on either side answers false, and the destructor then leaves the
  // directory in place.
  const auto root = std::filesystem::weakly_canonical(temp_root(), ec);
  if (ec) return false;
  const auto parent = std::filesystem::weakly_canonical(dir.parent_path(), ec);
  if (ec || parent != root) return false;
  const std::string name = dir.filename().string();
  // The name must be longer than the prefix: "tarnel_" alone is refused, "tarnel_a" passes.
  return name.size() > kEnginePrefix.size() && name.starts_with(kEnginePrefix);
}

}  // namespace tarnel::engine

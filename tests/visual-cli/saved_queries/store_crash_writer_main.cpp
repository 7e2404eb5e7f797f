// Writes a graph's saved-query store without end, for the crash-safety suite
// (tests/python/test_saved_queries_crash.py), which kills it with SIGKILL at spread moments and
// then reads what it left.
//
//   store_crash_writer write GRAPH   saves "q0", "q1", … (query "RETURN i", each with a padding
//                                    line so a write takes a while), printing i once each save
//                                    has returned
//   store_crash_writer scan          prints the store files the maintenance commands see, one
//                                    name per line, then "pruned NAME" for each a prune would drop
//
// The store directory is TARNEL_VISUAL_CONFIG_DIR, as for a server.

#include <cstdio>
#include <string>
#include <string_view>

#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/saved_queries/store_maintenance.h"
#include "visual-cli/saved_queries/store_operations.h"

namespace {

int crash_writer_write(const char* graph) {
  const auto store = tarnel::server::query_store_file(graph);
  const std::string padding(2000, '-');
  for (unsigned i = 0;; ++i) {
    if (i >= tarnel::server::kMaxSavedQueries) {
      // Start again from an empty list, so the writes never meet the ceiling.
      auto lock = tarnel::server::query_store_lock(*store, true);
      if (!lock) {
        std::fprintf(stderr, "%s\n", tarnel::server::query_store_error_text(lock.error()).c_str());
        return 1;
      }
      if (auto written =
              tarnel::server::query_store_write(*store, *lock, tarnel::server::StoreFile{});
          !written) {
        std::fprintf(stderr, "%s\n",
                     tarnel::server::query_store_error_text(written.error()).c_str());
        return 1;
      }
      i = 0;
    }
    const std::string index = std::to_string(i);
    auto saved =
        tarnel::server::query_store_save(*store, "q" + index, "RETURN " + index + " // " + padding);
    if (!saved) {
      std::fprintf(stderr, "%s\n", tarnel::server::query_store_error_text(saved.error()).c_str());
      return 1;
    }
    std::printf("%u\n", i);
    std::fflush(stdout);
  }
}

int crash_writer_scan() {
  const auto dir = tarnel::server::queries_dir();
  if (!dir) return 1;
  auto summaries = tarnel::server::scan_store_files(*dir);
  if (!summaries) return 1;
  for (const auto& summary : *summaries) std::printf("%s\n", summary.file.c_str());
  auto pruned = tarnel::server::prune_store_files(*dir, true);
  if (!pruned) return 1;
  for (const auto& name : *pruned) std::printf("pruned %s\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 3) return crash_writer_write(argv[2]);
  if (mode == "scan" && argc == 2) return crash_writer_scan();
  std::fprintf(stderr, "usage: store_crash_writer write GRAPH | scan\n");
  return 2;
}

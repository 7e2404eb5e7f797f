// Seeded mutation fuzzing of the disk-graph directory loader (load_disk_graph_dir), bounded in
// time, per-input time and per-input memory (see mutation_driver.h). Each input is a packed tree
// of files (fuzz_seeds.h), written into a fresh scratch directory before the load.
//
//   directory_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/mutation_driver.h"

int main(int argc, char** argv) {
  const tarnel::fixtures::FixtureDir scratch;
  std::size_t round = 0;
  return fuzz::run_driver(
      "directory_fuzz", argc, argv, fuzz::directory_seeds(),
      [&](const std::string& input) {
        const auto root = scratch.path() / ("g" + std::to_string(round++));
        std::filesystem::create_directories(root);
        fuzz::write_tree(root, fuzz::unpack_tree(input));
        const bool ok = tarnel::engine::load_disk_graph_dir(root).has_value();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        return ok;
      },
      fuzz::mutate_directory);
}

// Seeded mutation fuzzing of the container loader from a path (open_graph_path), bounded in time,
// per-input time and per-input memory (see mutation_driver.h). An input beginning with "FIFO" is
// opened as a named pipe and one beginning with "ZERO" as a symbolic link to /dev/zero, the
// special files a hostile path may name.
//
//   container_path_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]

#include <sys/stat.h>

#include <fstream>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/mutation_driver.h"

int main(int argc, char** argv) {
  const tarnel::fixtures::FixtureDir scratch;
  auto seeds = fuzz::container_seeds();
  seeds.push_back("FIFO");
  seeds.push_back("ZERO");
  std::size_t round = 0;
  return fuzz::run_driver(
      "container_path_fuzz", argc, argv, std::move(seeds),
      [&](const std::string& input) {
        const auto path = scratch.path() / ("g" + std::to_string(round++ % 2) + ".trn");
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (input.starts_with("FIFO")) {
          (void)::mkfifo(path.c_str(), 0600);
        } else if (input.starts_with("ZERO")) {
          std::filesystem::create_symlink("/dev/zero", path, ec);
        } else {
          std::ofstream(path, std::ios::binary) << input;
        }
        return tarnel::engine::open_graph_path(path.string(), {}).has_value();
      },
      fuzz::mutate_container);
}

// Seeded mutation fuzzing of the container loader from bytes (open_graph_bytes), bounded in time,
// per-input time and per-input memory (see mutation_driver.h).
//
//   container_bytes_fuzz [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib=1024]

#include <cstdint>
#include <span>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/mutation_driver.h"

int main(int argc, char** argv) {
  return fuzz::run_driver(
      "container_bytes_fuzz", argc, argv, fuzz::container_seeds(),
      [](const std::string& input) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        return tarnel::engine::open_graph_bytes(bytes, {}).has_value();
      },
      fuzz::mutate_container);
}

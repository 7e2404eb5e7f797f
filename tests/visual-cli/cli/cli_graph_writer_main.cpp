// Writes a graph file of a chosen shape through the fixture writer, for the command line's
// subprocess tests (tests/python/test_cli_*.py):
//
//   cli_graph_writer OUT --types T --nodes N --edges E
//
// T node types "T0" ... named round-robin over N nodes, each node with a "name"; E edges "LINKS"
// from node i to node (i + 1) mod N. Needs T <= N, and N > 0 when E > 0.

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "tools/graph_writer/container_writer.h"

namespace {

int cli_graph_writer_usage() {
  fmt::print(stderr, "usage: cli_graph_writer OUT --types T --nodes N --edges E\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnel;
  if (argc != 8) return cli_graph_writer_usage();
  const std::string out = argv[1];
  std::uint32_t types = 0;
  std::uint32_t nodes = 0;
  std::uint32_t edges = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const auto value = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
    if (flag == "--types") {
      types = value;
    } else if (flag == "--nodes") {
      nodes = value;
    } else if (flag == "--edges") {
      edges = value;
    } else {
      return cli_graph_writer_usage();
    }
  }
  if (types > nodes || (edges > 0 && nodes == 0)) return cli_graph_writer_usage();

  fixtures::ContainerDescription graph;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    const std::string title = fmt::format("n{}", i);
    std::vector<std::pair<std::string, engine::Value>> values{
        {"name", engine::Value::string(title)}};
    graph.nodes.push_back(
        fixtures::ContainerNode{engine::Value::int64(i), engine::Value::string(title),
                                fmt::format("T{}", i % types), std::move(values)});
  }
  for (std::uint32_t i = 0; i < edges; ++i) {
    graph.edges.push_back(fixtures::ContainerEdge{i % nodes, (i + 1) % nodes, "LINKS", {}});
  }
  std::ofstream file(out, std::ios::binary);
  const std::string bytes = fixtures::write_container(graph);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    fmt::print(stderr, "cli_graph_writer: could not write {}\n", out);
    return 1;
  }
  return 0;
}

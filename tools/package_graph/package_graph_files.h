#pragma once
// Writes a package graph in both file forms through the graph writer (tools/graph_writer): the
// single-file container `packages.trn` and the disk-graph directory `packages/`, with the same
// nodes, edges, properties and declarations (the Package.name property index, the node and
// connection type metadata). The same model always gives the same bytes.

#include <filesystem>
#include <string>

#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/package_graph/package_graph_model.h"

namespace tarnel::tools {

[[nodiscard]] fixtures::ContainerDescription package_container(const PackageGraphModel& graph);
[[nodiscard]] fixtures::DirGraphFixture package_directory(const PackageGraphModel& graph);

// Writes `out_dir/packages.trn` and `out_dir/packages/` (a previous `packages/` is replaced).
// Returns an error text, empty on success.
[[nodiscard]] std::string write_package_graph(const std::filesystem::path& out_dir,
                                              const PackageGraphModel& graph);

}  // namespace tarnel::tools

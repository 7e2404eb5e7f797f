#pragma once
// The package graph as plain data, before it is written in either file form.
//
// Nodes in slot order: the packages (their ids 0, 1, ... in index order), then one maintainer per
// lower-cased address (named after the first package that gives it), then one section per
// section text, each in order of first appearance. Ids are dense Int64 values from 0 within each
// type; a node's title is its name (a maintainer's display name).
//
// Edges in order of their source package: IN_SECTION, MAINTAINED_BY, then DEPENDS_ON from Depends
// (kind "Depends") and from Pre-Depends (kind "Pre-Depends"), then RECOMMENDS. Relation edges go
// only to packages of the graph, one per (target, field).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/package_graph/package_index.h"

namespace tarnel::tools {

struct PackageNode {
  std::string name;
  // Absent fields are left out of the node.
  std::optional<std::string> version;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<std::string> arch;
  std::int64_t installed_size = 0;
};

struct MaintainerNode {
  std::string name;
  std::string email;
};

struct PackageEdge {
  std::uint32_t source = 0;  // node slots
  std::uint32_t target = 0;
  std::string type;
  std::string kind;  // DEPENDS_ON only
};

struct PackageGraphModel {
  std::vector<PackageNode> packages;
  std::vector<MaintainerNode> maintainers;
  std::vector<std::string> sections;
  std::vector<PackageEdge> edges;

  [[nodiscard]] std::uint32_t maintainer_slot(std::size_t i) const {
    return static_cast<std::uint32_t>(packages.size() + i);
  }
  [[nodiscard]] std::uint32_t section_slot(std::size_t i) const {
    return static_cast<std::uint32_t>(packages.size() + maintainers.size() + i);
  }
  [[nodiscard]] std::size_t node_count() const {
    return packages.size() + maintainers.size() + sections.size();
  }
};

// The graph of the first `limit` packages (all when none).
[[nodiscard]] PackageGraphModel build_package_graph_model(std::vector<PackageStanza> packages,
                                                          std::optional<std::size_t> limit);

}  // namespace tarnel::tools

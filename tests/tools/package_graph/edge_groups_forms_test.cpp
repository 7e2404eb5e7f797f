// One-hop groups keyed or filtered by a relationship property, and lists collected only to be
// counted, give the general path's rows (the same query under PROFILE) on the container and on the
// disk-graph directory written from one package model (the count over relationships that pass a
// condition also equals the plan without the aggregate fusions): the directory's relationship
// properties are read from its stored entries in place, the container's from the edge records.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/package_graph/package_graph_files.h"
#include "tools/package_graph/package_graph_model.h"

namespace tarnel::tools {
namespace edge_groups_forms_tests {
namespace {

using engine::DirGraph;

// 3,000 packages in five sections (every ninth without one), names repeating every 700 packages
// so that groups keyed by name merge and tie; each depends on a few others with kind "Depends" or
// now and then "Pre-Depends", and recommends a few.
PackageGraphModel edge_model() {
  PackageGraphModel g;
  g.sections = {"libs", "doc", "python", "utils", "net"};
  constexpr std::uint32_t kPackages = 3'000;
  for (std::uint32_t i = 0; i < kPackages; ++i) {
    PackageNode p;
    p.name = "pkg" + std::to_string(i % 700);
    if (i % 9 != 0) p.section = g.sections[(i * 7) % g.sections.size()];
    p.installed_size = static_cast<std::int64_t>((i * 37) % 1'000);
    g.packages.push_back(std::move(p));
  }
  for (std::size_t s = 0; s < g.sections.size(); ++s) {
    for (std::uint32_t i = 0; i < kPackages; ++i) {
      const PackageNode& p = g.packages[i];
      if (p.section == g.sections[s]) {
        g.edges.push_back({i, g.section_slot(s), "IN_SECTION", ""});
      }
    }
  }
  for (std::uint32_t i = 0; i < kPackages; ++i) {
    for (std::uint32_t k = 0; k < i % 7; ++k) {
      const std::uint32_t target = (i * 13 + k * 101 + 1) % kPackages;
      g.edges.push_back({i, target, "DEPENDS_ON", (i + k) % 23 == 0 ? "Pre-Depends" : "Depends"});
    }
    for (std::uint32_t k = 0; k < i % 4; ++k) {
      g.edges.push_back({i, (i * 17 + k * 5 + 3) % kPackages, "RECOMMENDS", ""});
    }
  }
  return g;
}

std::shared_ptr<DirGraph> open(const std::filesystem::path& path) {
  auto graph = engine::open_graph_path(path.string(), {});
  EXPECT_TRUE(graph.has_value()) << graph.error().message;
  return graph ? *graph : nullptr;
}

// The columns and rows as one line of JSON, or the error; `general` turns the aggregate fusions
// off and runs under PROFILE, which takes no shortcut.
std::string rows_text(const DirGraph& graph, const std::string& query, bool general = false) {
  engine::cypher::ExecuteOptions options;
  if (general) options.disabled_passes = &engine::cypher::aggregate_fusion_pass_names();
  const auto result =
      engine::cypher::execute_read(graph, general ? "PROFILE " + query : query, options);
  if (!result) return "error: " + engine::fmt_engine_error(result.error());
  return engine::json::write_compact([&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_array());
    for (const std::string& column : result->columns) TARNEL_TRY_VOID(w.value(column));
    for (const auto& row : result->rows) {
      TARNEL_TRY_VOID(w.begin_array());
      for (const auto& value : row) TARNEL_TRY_VOID(w.value(engine::value_to_json(value)));
      TARNEL_TRY_VOID(w.end_array());
    }
    return w.end_array();
  });
}

TEST(EdgeGroupsForms, GroupsGiveTheGeneralRowsOnBothForms) {
  const PackageGraphModel model = edge_model();
  fixtures::FixtureDir dir;
  ASSERT_EQ(write_package_graph(dir.path(), model), "");
  const auto container = open(dir.path() / "packages.trn");
  const auto directory = open(dir.path() / "packages");
  ASSERT_TRUE(container && directory);

  const std::vector<std::string> queries{
      "MATCH (:Package)-[d:DEPENDS_ON]->(:Package) RETURN d.kind AS kind, count(*) AS edges "
      "ORDER BY kind",
      "MATCH (:Package)-[d:DEPENDS_ON]->(:Package) RETURN d.kind AS kind, count(*) AS edges",
      // RECOMMENDS carries no kind: one group of nulls.
      "MATCH (p:Package)-[r:RECOMMENDS]->(:Package) RETURN r.kind AS kind, count(*) AS n, "
      "count(r.kind) AS known, sum(p.installed_size) AS kib",
      "MATCH (p:Package)<-[d:DEPENDS_ON]-(:Package) RETURN p.section AS section, d.kind AS kind, "
      "count(*) AS n",
      "MATCH (:Package)-[d:DEPENDS_ON]->(t:Package) WHERE d.kind = 'Pre-Depends' RETURN t.name AS "
      "name, count(*) AS dependents ORDER BY dependents DESC, name LIMIT 10",
      "MATCH (p:Package)-[:IN_SECTION]->(s:Section) RETURN s.name AS section, count(p) AS "
      "packages, sum(p.installed_size) AS kib ORDER BY packages DESC, section LIMIT 3",
      "MATCH (p:Package)-[:RECOMMENDS]->(r:Package) WITH p, collect(r.name) AS recs RETURN p.name "
      "AS name, size(recs) AS recommends ORDER BY recommends DESC, name LIMIT 5",
      "MATCH (p:Package)-[:RECOMMENDS]->(r:Package) WITH p, collect(r.section) AS recs RETURN "
      "p.name AS name, size(recs) AS n ORDER BY n, name LIMIT 8",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    const std::string expected = rows_text(*container, query, true);
    EXPECT_FALSE(expected.starts_with("error: ")) << expected;
    EXPECT_EQ(rows_text(*container, query), expected);
    EXPECT_EQ(rows_text(*directory, query), expected);
    EXPECT_EQ(rows_text(*directory, query, true), expected);
  }
}

}  // namespace
}  // namespace edge_groups_forms_tests
}  // namespace tarnel::tools

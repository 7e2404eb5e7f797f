// Whole-label scans that test a property of every node give the same rows on the container and on
// the disk-graph directory written from one package model (the directory's scans read its mapped
// columns in place, the container's read node records), and the rows the model itself gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/package_graph/package_graph_files.h"
#include "tools/package_graph/package_graph_model.h"

namespace tarnel::tools {
namespace label_scan_forms_tests {
namespace {

using engine::DirGraph;

// 240 packages: names with and without multibyte text, every fifth without a section, every
// seventh without a version.
PackageGraphModel scan_model() {
  // The escapes spell the UTF-8 bytes of two accented letters. A hex escape takes every hex digit
  // after it: "\xAFve" ends at the v, but a stem going on with a digit or a letter from a to f
  // would need the literal split.
  const std::vector<std::string> stems{"lib", "caf\xC3\xA9", "python3", "na\xC3\xAFve", "perl"};
  const std::vector<std::string> tails{"-dev", "-doc", "", "-utils"};
  PackageGraphModel g;
  g.sections = {"libs", "doc", "python"};
  for (int i = 0; i < 240; ++i) {
    PackageNode p;
    // The number keeps the names distinct, so sorting by name has no ties. Package 7 takes stem 2,
    // tail 1 and section 1: "python37-doc" in section "doc", without a version.
    p.name = stems[i % stems.size()] + std::to_string(i) + tails[(i / 5) % tails.size()];
    // Multiples of 5 also take the stem "lib", so no name starting with "lib" has a section.
    if (i % 5 != 0) p.section = g.sections[i % g.sections.size()];
    if (i % 7 != 0) p.version = (i % 2 == 0 ? "1." : "2:") + std::to_string(i);
    p.installed_size = i * 10;
    g.packages.push_back(std::move(p));
  }
  return g;
}

std::shared_ptr<DirGraph> open(const std::filesystem::path& path) {
  auto graph = engine::open_graph_path(path.string(), {});
  // The message is evaluated only when the check fails, so error() is not called on a loaded
  // graph. The null returned after a failure lets the caller's ASSERT_TRUE stop the test.
  EXPECT_TRUE(graph.has_value()) << graph.error().message;
  return graph ? *graph : nullptr;
}

// The result as one line of JSON rows, or the error.
std::string rows_text(const DirGraph& graph, const std::string& query) {
  const auto result = engine::cypher::execute_read(graph, query, {});
  // The error text cannot be taken for rows, which start with "[", so a query failing on one form
  // shows up as a mismatch that carries its message.
  if (!result) return "error: " + engine::fmt_engine_error(result.error());
  return engine::json::write_compact([&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_array());
    for (const auto& row : result->rows) {
      TARNEL_TRY_VOID(w.begin_array());
      for (const auto& value : row) TARNEL_TRY_VOID(w.value(engine::value_to_json(value)));
      TARNEL_TRY_VOID(w.end_array());
    }
    return w.end_array();
  });
}

// Builds the text rows_text gives for a single count: one row of one column, so 12 matching
// packages give "[[12]]".
template <class Keep>
std::string count_of(const PackageGraphModel& g, Keep keep) {
  return "[[" + std::to_string(std::count_if(g.packages.begin(), g.packages.end(), keep)) + "]]";
}

// Names go in without JSON escaping, which suits names free of quotes, backslashes and control
// characters, as those of scan_model are. No match gives "[]".
template <class Keep>
std::string sorted_names(const PackageGraphModel& g, Keep keep) {
  std::vector<std::string> names;
  for (const PackageNode& p : g.packages) {
    if (keep(p)) names.push_back(p.name);
  }
  // This sorts by unsigned bytes, which for UTF-8 is code point order; ORDER BY name in the
  // queries has to agree with it.
  std::sort(names.begin(), names.end());
  std::string out = "[";
  for (const std::string& name : names) out += (out.size() > 1 ? ",[\"" : "[\"") + name + "\"]";
  return out + "]";
}

// An absent field never matches, as a null property fails a WHERE test. A plain string such as
// p.name converts to a temporary optional.
bool has(const std::optional<std::string>& field, std::string_view text) {
  return field && field->find(text) != std::string::npos;
}

TEST(LabelScanForms, StringTestsGiveTheModelsRowsOnBothForms) {
  const PackageGraphModel model = scan_model();
  fixtures::FixtureDir dir;
  ASSERT_EQ(write_package_graph(dir.path(), model), "");
  const auto container = open(dir.path() / "packages.trn");
  const auto directory = open(dir.path() / "packages");
  ASSERT_TRUE(container && directory);

  const auto ends = [](const std::string& s, std::string_view tail) { return s.ends_with(tail); };
  struct Case {
    std::string query;
    std::string expected;
  };
  // The =~ operator matches the whole string, hence the ".*" at open ends. A null section stays
  // null under NOT, so the expected count also tests that the section exists: in C++ an empty
  // optional compares unequal to "doc". Package 1 has size 10, so the zero for '1.*' shows that a
  // number is not matched as its text. The DISTINCT count leaves out nulls and gives 3.
  const std::vector<Case> cases{
      {"MATCH (p:Package) WHERE p.name =~ 'lib.*-dev' RETURN count(p) AS n",
       count_of(model,
                [&](const PackageNode& p) {
                  return p.name.starts_with("lib") && ends(p.name, "-dev");
                })},
      {"MATCH (p:Package) WHERE p.name =~ '.*\xC3\xA9.*' RETURN count(p) AS n",
       count_of(model, [](const PackageNode& p) { return has(p.name, "\xC3\xA9"); })},
      {"MATCH (p:Package) WHERE p.name =~ 'caf.*' RETURN count(p) AS n",
       count_of(model, [](const PackageNode& p) { return p.name.starts_with("caf"); })},
      {"MATCH (p:Package) WHERE p.version =~ '[0-9]+:.*' RETURN count(p) AS n",
       count_of(model, [](const PackageNode& p) { return has(p.version, ":"); })},
      {"MATCH (p:Package) WHERE p.section =~ 'l.*' RETURN count(p) AS n",
       count_of(model, [](const PackageNode& p) { return p.section == "libs"; })},
      {"MATCH (p:Package) WHERE p.installed_size =~ '1.*' RETURN count(p) AS n", "[[0]]"},
      {"MATCH (p:Package) WHERE NOT p.section =~ 'doc' RETURN count(p) AS n",
       count_of(model, [](const PackageNode& p) { return p.section && p.section != "doc"; })},
      {"MATCH (p:Package) WHERE p.name CONTAINS '\xC3\xAF' RETURN p.name AS name ORDER BY name",
       sorted_names(model, [](const PackageNode& p) { return has(p.name, "\xC3\xAF"); })},
      {"MATCH (p:Package) WHERE p.name ENDS WITH '-doc' AND p.section = 'doc' "
       "RETURN p.name AS name ORDER BY name",
       sorted_names(
           model,
           [&](const PackageNode& p) { return ends(p.name, "-doc") && p.section == "doc"; })},
      {"MATCH (p:Package) WHERE p.version STARTS WITH '1.' RETURN p.name AS name ORDER BY name",
       sorted_names(
           model, [](const PackageNode& p) { return p.version && p.version->starts_with("1."); })},
      {"MATCH (p:Package) WHERE p.section IN ['doc', 'python'] RETURN p.name AS name ORDER BY name",
       sorted_names(
           model,
           [](const PackageNode& p) { return p.section == "doc" || p.section == "python"; })},
      {"MATCH (p:Package) RETURN count(DISTINCT p.section) AS n", "[[3]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(rows_text(*container, c.query), c.expected);
    EXPECT_EQ(rows_text(*directory, c.query), c.expected);
  }
  // A pattern that does not compile fails alike on both forms.
  const std::string bad = "MATCH (p:Package) WHERE p.name =~ '(' RETURN count(p) AS n";
  EXPECT_EQ(rows_text(*directory, bad), rows_text(*container, bad));
  // Without this check, two equal results that are no errors would satisfy the comparison above.
  EXPECT_TRUE(rows_text(*directory, bad).starts_with("error: ")) << rows_text(*directory, bad);
}

}  // namespace
}  // namespace label_scan_forms_tests
}  // namespace tarnel::tools

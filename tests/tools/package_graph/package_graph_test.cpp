/*
 * Takes a small package index text through three stages and checks each: the model in memory, the
 * files written from it, and the graphs the engine opens from those files. The model tests compare
 * all edges as one string, so their order counts too. In the file tests one write gives a
 * container "packages.trn" and a directory "packages"; both are opened and must agree on counts,
 * declared index, full dump and name lookups. Expected slots follow from the order of the stanzas
 * in kIndex, so moving or adding a stanza there changes numbers across the tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/values/element_values.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/package_graph/package_graph_files.h"
#include "tools/package_graph/package_graph_model.h"
#include "tools/package_graph/package_index.h"

namespace tarnel::tools {
namespace package_graph_tests {
namespace {

using engine::DirGraph;

// Six stanzas: a repeated name, two addresses of one maintainer differing in case, relations to
// packages that are not in the index, and a package without section or maintainer.
constexpr const char* kIndex =
    "Package: libc6\n"
    "Version: 2.36-9\n"
    "Installed-Size: 12000\n"
    "Maintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>\n"
    "Architecture: amd64\n"
    "Section: libs\n"
    "Priority: optional\n"
    "Depends: libgcc-s1\n"
    "\n"
    "Package: libgcc-s1\n"
    "Version: 12.2.0-14\n"
    "Installed-Size: 140\n"
    "Maintainer: Debian GCC Maintainers <debian-gcc@lists.debian.org>\n"
    "Architecture: amd64\n"
    "Section: libs\n"
    "Priority: optional\n"
    "Depends: gcc-12-base (= 12.2.0-14), libc6 (>= 2.35)\n"
    "\n"
    "Package: bash\n"
    "Version: 5.2.15-2+b2\n"
    "Installed-Size: 7164\n"
    "Maintainer: Matthias Klose <DOKO@debian.org>\n"
    "Architecture: amd64\n"
    "Section: shells\n"
    "Priority: required\n"
    "Pre-Depends: libc6 (>= 2.36), libtinfo6 (>= 6)\n"
    "Depends: base-files (>= 2.1.12), libc6\n"
    "Recommends: bash-completion, libgcc-s1\n"
    "\n"
    "Package: libc6\n"
    "Version: 9.9\n"
    "Depends: bash\n"
    "\n"
    "Package: python3\n"
    "Version: 3.11.2-1+b1\n"
    "Maintainer: Matthias Klose <doko@debian.org>\n"
    "Architecture: amd64\n"
    "Section: python\n"
    "Priority: optional\n"
    "Depends: python3.11 | bash, libc6:any, bash (>= 5)\n"
    "\n"
    "Package: orphan\n"
    "Architecture: all\n";

PackageGraphModel sample_model(std::optional<std::size_t> limit = std::nullopt) {
  return build_package_graph_model(parse_package_index(kIndex), limit);
}

// Writes each edge as source, type, optional kind and target, for example
// "2-DEPENDS_ON:Pre-Depends->0 ". Edges keep the model's order, and the blank after the last one
// is why the expected texts end in a blank.
std::string edge_text(const PackageGraphModel& g) {
  std::string out;
  for (const auto& e : g.edges) {
    out += std::to_string(e.source) + "-" + e.type + (e.kind.empty() ? "" : ":" + e.kind) + "->" +
           std::to_string(e.target) + " ";
  }
  return out;
}

// The second libc6 stanza is dropped whole, so its "Depends: bash" leaves no edge from 0 to 2. For
// python3, "python3.11 | bash" counts only as python3.11, which is not in the graph; the edge from
// 3 to 2 comes from the later "bash (>= 5)". Bash lists Pre-Depends first, yet its Depends edge
// comes before it in the model.
TEST(PackageGraphModel, NumbersNodesAndKeepsRelationsToPackagesOfTheGraph) {
  const PackageGraphModel g = sample_model();
  ASSERT_EQ(g.packages.size(), 5u);
  EXPECT_EQ(g.packages[0].name, "libc6");
  EXPECT_EQ(g.packages[0].version, "2.36-9") << "the first stanza of a name wins";
  EXPECT_EQ(g.packages[4].name, "orphan");
  EXPECT_EQ(g.packages[4].version, std::nullopt);
  // A missing size becomes 0, whereas a missing version stays absent.
  EXPECT_EQ(g.packages[4].installed_size, 0);
  ASSERT_EQ(g.maintainers.size(), 3u) << "addresses compare lower-cased";
  EXPECT_EQ(g.maintainers[2].name, "Matthias Klose");
  // The first stanza with this address has it partly in capitals, so the model stores the
  // lower-cased form and not the first spelling.
  EXPECT_EQ(g.maintainers[2].email, "doko@debian.org");
  EXPECT_EQ(g.sections, (std::vector<std::string>{"libs", "shells", "python"}));
  // Slots: packages 0-4, maintainers 5-7, sections 8-10.
  EXPECT_EQ(edge_text(g),
            "0-IN_SECTION->8 0-MAINTAINED_BY->5 0-DEPENDS_ON:Depends->1 "
            "1-IN_SECTION->8 1-MAINTAINED_BY->6 1-DEPENDS_ON:Depends->0 "
            "2-IN_SECTION->9 2-MAINTAINED_BY->7 2-DEPENDS_ON:Depends->0 "
            "2-DEPENDS_ON:Pre-Depends->0 2-RECOMMENDS->1 "
            "3-IN_SECTION->10 3-MAINTAINED_BY->7 3-DEPENDS_ON:Depends->0 3-DEPENDS_ON:Depends->2 ");
}

// With fewer packages the later slots move down: packages 0-1, maintainers 2-3 and the one section
// at 4, which was slot 8 in the full graph. The relations of the two kept packages stay because
// both ends are within the limit.
TEST(PackageGraphModel, LimitKeepsTheFirstPackagesAndWhatTheyReach) {
  const PackageGraphModel g = sample_model(2);
  ASSERT_EQ(g.packages.size(), 2u);
  EXPECT_EQ(g.maintainers.size(), 2u);
  EXPECT_EQ(g.sections, std::vector<std::string>{"libs"});
  EXPECT_EQ(edge_text(g),
            "0-IN_SECTION->4 0-MAINTAINED_BY->2 0-DEPENDS_ON:Depends->1 "
            "1-IN_SECTION->4 1-MAINTAINED_BY->3 1-DEPENDS_ON:Depends->0 ");
}

// Binary mode keeps line ends untouched, so the comparison is byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `root` by relative path.
std::map<std::string, std::string> tree(const std::filesystem::path& root) {
  // Directory iteration has no fixed order; the map sorts by path. Relative keys make trees under
  // different roots comparable, and directories without files leave no entry.
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      out[std::filesystem::relative(entry.path(), root).string()] = read_bytes(entry.path());
    }
  }
  return out;
}

// The whole graph as the engine reads it: every node and edge value in slot order.
std::string dump(const DirGraph& graph) {
  std::string out;
  // The bound counts slots, not nodes, so a slot that resolves to nothing is skipped rather than
  // treated as the end.
  for (std::uint32_t n = 0; n < engine::backend_node_bound(graph.backend); ++n) {
    const auto view = engine::storage_resolve_node(graph.backend, n);
    if (!view) continue;
    auto value = engine::build_node_value(n, *view, graph);
    if (!value) return "node error: " + engine::fmt_engine_error(value.error());
    out += engine::json::to_json_text(engine::value_to_json(engine::Value::node(*value))) + "\n";
  }
  // There is no bound to loop to here: the first slot that yields an empty value ends the walk,
  // while an error ends it with a text of its own.
  for (std::uint32_t e = 0;; ++e) {
    auto value = engine::build_rel_value(e, graph);
    if (!value) return "edge error: " + engine::fmt_engine_error(value.error());
    if (!*value) break;
    out += engine::json::to_json_text(engine::value_to_json(engine::Value::relationship(**value))) +
           "\n";
  }
  return out;
}

std::shared_ptr<DirGraph> open(const std::filesystem::path& path) {
  auto graph = engine::open_graph_path(path.string(), {});
  EXPECT_TRUE(graph.has_value()) << graph.error().message;
  return graph ? *graph : nullptr;
}

TEST(PackageGraphFiles, BothFormsLoadAsTheSameGraph) {
  const PackageGraphModel model = sample_model();
  fixtures::FixtureDir dir;
  // One call writes both forms, and an empty string means success. The test does not create "out"
  // beforehand.
  ASSERT_EQ(write_package_graph(dir.path() / "out", model), "");
  const auto container = open(dir.path() / "out" / "packages.trn");
  const auto directory = open(dir.path() / "out" / "packages");
  ASSERT_TRUE(container && directory);

  for (const auto& [name, graph] : std::vector<std::pair<std::string, const DirGraph*>>{
           {"container", container.get()}, {"directory", directory.get()}}) {
    SCOPED_TRACE(name);
    // 5 packages, 3 maintainers and 3 sections.
    EXPECT_EQ(engine::backend_node_count(graph->backend), 11u);
    const auto counts = engine::edge_type_counts(*graph);
    ASSERT_TRUE(counts.has_value());
    // Copied into an ordered map so that the comparison does not depend on the order in which the
    // engine holds the types.
    const std::map<std::string, std::uint64_t> by_type((*counts)->begin(), (*counts)->end());
    EXPECT_EQ(by_type,
              (std::map<std::string, std::uint64_t>{
                  {"DEPENDS_ON", 6}, {"IN_SECTION", 4}, {"MAINTAINED_BY", 4}, {"RECOMMENDS", 1}}));
    // Stops here on a wrong size, since the next lines index element 0.
    ASSERT_EQ(graph->property_index_keys.size(), 1u);
    EXPECT_EQ(graph->property_index_keys[0].first, "Package");
    EXPECT_EQ(graph->property_index_keys[0].second, "name");
  }

  const std::string text = dump(*container);
  EXPECT_EQ(dump(*directory), text);
  // Spot checks of what the dump holds, against the model.
  for (const std::string& piece :
       {std::string(R"("installed_size":7164)"), std::string(R"("name":"bash")"),
        std::string(R"("version":"5.2.15-2+b2")"), std::string(R"("email":"doko@debian.org")"),
        std::string(R"("properties":{"kind":"Pre-Depends"})"),
        std::string(R"("labels":["Section"],"properties":{"id":2,"name":"python")")}) {
    // These checks also rule out that the two dumps are equal only because both are empty or hold
    // the same error. The section "python" has id 2, its position among the sections, and not its
    // slot 10.
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
}

TEST(PackageGraphFiles, PackageNameIsAnIndexLookup) {
  const PackageGraphModel model = sample_model();
  fixtures::FixtureDir dir;
  ASSERT_EQ(write_package_graph(dir.path(), model), "");
  const auto container = open(dir.path() / "packages.trn");
  const auto directory = open(dir.path() / "packages");
  ASSERT_TRUE(container && directory);

  const auto lookup = [](const DirGraph& graph, const char* name) {
    return engine::index_lookup_for_predicate(graph, "Package", "name",
                                              engine::Value::string(name));
  };
  EXPECT_EQ(lookup(*container, "bash"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(lookup(*container, "libc6"), std::vector<std::uint32_t>{0});
  // The name python3.11 occurs only inside a dependency, so no node carries it and the lookup is
  // empty rather than an error.
  EXPECT_EQ(lookup(*container, "python3.11"), std::vector<std::uint32_t>{});

  // A disk-graph load leaves the declared index unbuilt; the first lookup builds it from the
  // declaration, and it answers the same.
  EXPECT_EQ(lookup(*directory, "bash"), std::vector<std::uint32_t>{2});
  EXPECT_EQ(lookup(*directory, "libc6"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(lookup(*directory, "python3.11"), std::vector<std::uint32_t>{});
  // The flag is still set after three lookups: building an index on use does not clear it.
  EXPECT_TRUE(directory->indexes.index_rebuild_pending);
  ASSERT_TRUE(directory->indexes.on_use);
  // Three lookups, one of them without a hit, share a single build.
  EXPECT_EQ(directory->indexes.on_use->builds.load(), 1u);
}

TEST(PackageGraphFiles, SameIndexSameBytes) {
  fixtures::FixtureDir dir;
  // The model is built anew for each write, so an unstable order in parsing or in model building
  // would show up here as well as one in the writer.
  ASSERT_EQ(write_package_graph(dir.path() / "a", sample_model()), "");
  ASSERT_EQ(write_package_graph(dir.path() / "b", sample_model()), "");
  // Writing again over an earlier graph replaces it.
  ASSERT_EQ(write_package_graph(dir.path() / "b", sample_model()), "");
  EXPECT_EQ(read_bytes(dir.path() / "a" / "packages.trn"),
            read_bytes(dir.path() / "b" / "packages.trn"));
  const auto a = tree(dir.path() / "a" / "packages");
  // Keeps the comparison below from passing on two empty or nearly empty trees.
  EXPECT_GT(a.size(), 10u);
  // Compares paths and contents at once, so an extra, missing or differing file in either tree
  // fails it.
  EXPECT_EQ(a, tree(dir.path() / "b" / "packages"));
}

}  // namespace
}  // namespace package_graph_tests
}  // namespace tarnel::tools

/*
 * Checks how load options are derived from the caller and the environment, and how a graph is
 * loaded from a path or from bytes in memory. The fixtures write a small container and a
 * disk-graph directory into a temporary directory, and the load tests go through
 * load_graph_source. Environment variables are process-wide state, so the tests pin the ones they
 * depend on with ScopedEnv before calling the code.
 */
#include "visual-core/session/graph_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"

namespace tarnel::visual {
namespace graph_source_tests {
namespace {

using engine::Value;
using fixtures::FixtureDir;
using fixtures::ScopedEnv;

// Builds the container in memory and returns its bytes, so one graph can serve both as a file and
// as a byte source. The edge refers to nodes by their position in the list: 0 is "a" and 1 is "b".
std::string small_container() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(fixtures::ContainerNode{Value::string("a"), Value::string("A"), "Person", {}});
  g.nodes.push_back(fixtures::ContainerNode{Value::string("b"), Value::string("B"), "City", {}});
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "LIVES_IN", {}});
  return fixtures::write_container(g);
}

std::string shown(const CoreError& error) { return core_error_display(error); }

// Megabytes are multiplied by 2^20 and capped at the 64-bit maximum instead of wrapping.
// 17592186044415 gives 2^64 - 2^20, which still fits; one more would be exactly 2^64, so the
// result is the maximum. 64 gives 67108864.
TEST(GraphLoadOptions, CeilingFromTheCallerOrTheEnvironment) {
  struct Case {
    const char* name;
    // Zero is a real ceiling of no bytes, distinct from nullopt, which defers to the environment.
    std::optional<std::uint64_t> max_load_mb;
    const char* env;  // TARNEL_MAX_LOAD_MB, or null for unset
    std::optional<std::uint64_t> expected;
  };
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"zero megabytes", 0, nullptr, 0},
      {"the largest that still fits", 17'592'186'044'415ULL, nullptr,
       18'446'744'073'708'503'040ULL},
      {"2^44 megabytes", 17'592'186'044'416ULL, nullptr, kMax},
      {"beyond 2^44 megabytes", kMax, nullptr, kMax},
      {"from the environment", std::nullopt, "64", 67'108'864},
      {"neither", std::nullopt, nullptr, std::nullopt},
      {"an invalid environment value", std::nullopt, "lots", std::nullopt},
      {"the caller over the environment", 5, "64", 5'242'880},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row, and before graph_load_options runs, so no row sees another's value.
    const ScopedEnv env(engine::kMaxLoadMbVar, c.env);
    // Cleared so that a value in the developer's own environment cannot turn the flag on.
    const ScopedEnv defer(engine::kDeferIndexRebuildVar, nullptr);
    const engine::LoadOptions options = graph_load_options(c.max_load_mb);
    EXPECT_EQ(options.max_load_bytes, c.expected);
    EXPECT_FALSE(options.defer_index_rebuild);
  }
  const ScopedEnv defer(engine::kDeferIndexRebuildVar, "yes");
  EXPECT_TRUE(graph_load_options(std::nullopt).defer_index_rebuild);
}

TEST(LoadGraphSource, OpensFilesDirectoriesAndBytes) {
  // Without this, a ceiling set outside the test could make these loads fail.
  const ScopedEnv env(engine::kMaxLoadMbVar, nullptr);
  const FixtureDir dir;
  const std::string bytes = small_container();
  const std::filesystem::path file = dir.write("g.trn", bytes);
  fixtures::DirGraphFixture disk;
  // Three nodes here against two in the container, so the count shows which graph was opened.
  disk.nodes = {{"Person"}, {"City"}, {"City"}};
  disk.edges = {{0, 1, "LIVES_IN"}};
  fixtures::write_dir_graph(dir.path() / "disk", disk);
  // Sources borrow their paths: the texts outlive the table.
  const std::string file_path = file.string();
  const std::string disk_path = (dir.path() / "disk").string();
  struct Case {
    const char* name;
    GraphSource source;
    std::uint64_t nodes;
  };
  const Case cases[] = {
      {"a container file", GraphPath{file_path}, 2},
      {"a disk-graph directory", GraphPath{disk_path}, 3},
      {"bytes", GraphBytes{fixtures::byte_span(bytes)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto graph = load_graph_source(c.source, std::nullopt);
    ASSERT_TRUE(graph.has_value()) << shown(graph.error());
    EXPECT_EQ(engine::backend_node_count((*graph)->backend), c.nodes);
  }
}

TEST(LoadGraphSource, FailuresAreLoadErrors) {
  const ScopedEnv env(engine::kMaxLoadMbVar, nullptr);
  const FixtureDir dir;
  const std::string bytes = small_container();
  const std::string file = dir.write("g.trn", bytes).string();
  struct Case {
    const char* name;
    GraphSource source;
    std::optional<std::uint64_t> max_load_mb;
    // Compared as a prefix, because the rest of most messages comes from lower layers. Only the
    // UTF-8 row spells out its text in full.
    std::string expected_start;
  };
  // Each of the two bad bytes is shown as one U+FFFD in the message. No such file is created, yet
  // the expected complaint is about the encoding, not about a missing file.
  const std::string invalid = (dir.path() / "g\xFF\xC3.trn").string();
  const std::string absent = (dir.path() / "absent.trn").string();
  const Case cases[] = {
      {"a path that is not UTF-8", GraphPath{invalid}, std::nullopt,
       "could not load graph: graph path is not valid UTF-8: " + dir.path().string() +
           "/g\xEF\xBF\xBD\xEF\xBF\xBD.trn"},
      {"a missing file", GraphPath{absent}, std::nullopt, "could not load graph: "},
      {"a ceiling of zero for a path", GraphPath{file}, 0, "could not load graph: "},
      {"a ceiling of zero for bytes", GraphBytes{fixtures::byte_span(bytes)}, 0,
       "could not load graph: "},
      {"bytes that are no graph", GraphBytes{fixtures::byte_span("nothing here")}, std::nullopt,
       "could not load graph: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto graph = load_graph_source(c.source, c.max_load_mb);
    // Asserted first, since error() may only be read when there is no value.
    ASSERT_FALSE(graph.has_value());
    EXPECT_EQ(graph.error().kind(), CoreErrorKind::Load);
    EXPECT_TRUE(shown(graph.error()).starts_with(c.expected_start)) << shown(graph.error());
  }
  // The ceiling is the caller's: the same file loads without it.
  EXPECT_TRUE(load_graph_source(GraphPath{file}, std::nullopt).has_value());
  // One megabyte is ample for this two-node container.
  EXPECT_TRUE(load_graph_source(GraphPath{file}, 1).has_value());
  // A ceiling from the environment applies when the caller gives none.
  const ScopedEnv zero(engine::kMaxLoadMbVar, "0");
  // The file loaded a moment ago with the same arguments; only the environment has changed.
  EXPECT_FALSE(load_graph_source(GraphPath{file}, std::nullopt).has_value());
  // The caller's ceiling wins over the zero in the environment.
  EXPECT_TRUE(load_graph_source(GraphPath{file}, 1).has_value());
}

}  // namespace
}  // namespace graph_source_tests
}  // namespace tarnel::visual

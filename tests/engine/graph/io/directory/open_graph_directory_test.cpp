/*
 * Checks how open_graph_path treats a path that names a directory. Each test makes its own
 * temporary folder, passes a path together with load options, and reads either the graph or the
 * error that comes back. Disk mode and no mode lead on to the directory loader, whose own errors
 * reach the caller, while memory and mapped modes are refused earlier with a conversion message.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/dir_graph_writer.h"

namespace tarnel::engine {
namespace open_graph_directory_tests {
namespace {

fixtures::DirGraphFixture two_nodes() {
  fixtures::DirGraphFixture g;
  g.nodes = {{"Person"}, {"City"}};
  g.edges = {{0, 1, "LIVES_IN"}};
  return g;
}

LoadOptions with_mode(std::optional<StorageMode> mode) {
  LoadOptions options;
  options.storage_mode = mode;
  return options;
}

TEST(OpenGraphPath, OpensADirectoryInDiskModeOrWithoutAMode) {
  for (const auto mode : {std::optional<StorageMode>{}, std::optional{StorageMode::Disk}}) {
    SCOPED_TRACE(mode ? "disk" : "no mode");
    fixtures::FixtureDir dir;
    fixtures::write_dir_graph(dir.path() / "g", two_nodes());
    const auto graph = open_graph_path((dir.path() / "g").string(), with_mode(mode));
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    // A non-null disk graph shows which backend was chosen, not merely that some graph was loaded.
    EXPECT_NE(backend_disk_graph((*graph)->backend), nullptr);
  }
}

TEST(OpenGraphPath, FollowsALinkToADirectory) {
  fixtures::FixtureDir dir;
  fixtures::write_dir_graph(dir.path() / "g", two_nodes());
  std::filesystem::create_directory_symlink(dir.path() / "g", dir.path() / "link");
  const auto graph = open_graph_path((dir.path() / "link").string(), {});
  ASSERT_TRUE(graph.has_value()) << graph.error().message;
}

TEST(OpenGraphPath, RefusesToConvertADirectoryBeforeReadingIt) {
  for (const auto mode : {StorageMode::Memory, StorageMode::Mapped}) {
    const std::string name = mode == StorageMode::Memory ? "memory" : "mapped";
    SCOPED_TRACE(name);
    fixtures::FixtureDir dir;
    // Not even a disk graph: the refusal comes before any file is looked at.
    std::filesystem::create_directories(dir.path() / "empty");
    // The folder holds nothing, so a loader that ran first would complain of a missing
    // disk_graph_meta.json, as the last test sees; the conversion message therefore proves that
    // the mode is checked earlier.
    const auto graph = open_graph_path((dir.path() / "empty").string(), with_mode(mode));
    ASSERT_FALSE(graph.has_value());
    EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(graph.error().message,
              "this graph is a disk-mode directory, which cannot be converted to '" + name +
                  "': the directory *is* the graph (CSR + mmap), not a payload a portable backend "
                  "could adopt. Open a `.trn` file rather than a disk-graph directory, or export "
                  "the data and rebuild it in the mode you want.");
  }
}

TEST(OpenGraphPath, ReportsTheLoadersRefusalOfAnEmptyDirectory) {
  fixtures::FixtureDir dir;
  // Default options do not trigger the conversion refusal, so the path gets as far as the loader.
  const auto graph = open_graph_path(dir.path().string(), {});
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error().message,
            "Directory does not contain a valid disk graph (missing disk_graph_meta.json)");
}

}  // namespace
}  // namespace open_graph_directory_tests
}  // namespace tarnel::engine

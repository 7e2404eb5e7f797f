// Writes the exports of a small fixture graph as files, for the Python test that reads them back
// with third-party readers. The directory is TARNEL_EXPORT_DIR when set, else a fresh temporary
// one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/graph/io/export/graph_export.h"
#include "tests/engine/graph/io/export/export_fixture.h"

namespace tarnel::engine {
namespace export_files_tests {
namespace {

// Binary mode writes the bytes as exported, with no newline translation, so the size on disk
// equals text.size(), which the test compares for nodes.csv. ASSERT_TRUE needs a void function and
// leaves only this one: after a failed write the caller carries on.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

TEST(ExportFiles, WritesFixtureExports) {
  std::filesystem::path dir;
  if (const char* env = std::getenv("TARNEL_EXPORT_DIR")) {
    dir = env;
  } else {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    dir = std::filesystem::temp_directory_path() /
          ("tarnel_export_test_" + std::to_string(::getpid()));
  }
  std::filesystem::create_directories(dir);

  DirGraph graph = new_graph();
  // The titles hold a comma, double quotes, angle brackets, a tab and a non-ASCII letter, the
  // characters that need care in CSV or XML. Node 3 has neither id nor title and carries a self
  // edge.
  export_test::fill_graph(graph,
                          {{"Person",
                            Value::string("a1"),
                            Value::string("Ann, \"the\" <first>"),
                            {{"age", Value::int64(42)}}},
                           {"Person", Value::string("b2"), Value::string("Bob\tB")},
                           {"City", Value::int64(7), Value::string("Zürich")},
                           {"City", Value::null(), Value::null()}},
                          {{0, 1, "KNOWS", {{"since", Value::int64(2020)}}},
                           {1, 2, "LIVES_IN"},
                           {0, 2, "LIVES_IN"},
                           {3, 3, "SELF"}});

  auto graphml = export_graph_graphml(graph);
  auto gexf = export_graph_gexf(graph);
  auto json = export_graph_json(graph);
  auto csv = export_graph_csv(graph);
  // Checked together before the first dereference, so a failed export leaves no files behind from
  // this run.
  ASSERT_TRUE(graphml.has_value() && gexf.has_value() && json.has_value() && csv.has_value());
  write_file(dir / "graph.graphml", *graphml);
  write_file(dir / "graph.gexf", *gexf);
  write_file(dir / "graph.json", *json);
  write_file(dir / "nodes.csv", csv->nodes);
  write_file(dir / "edges.csv", csv->edges);
  EXPECT_EQ(std::filesystem::file_size(dir / "nodes.csv"), csv->nodes.size());
  // Only the temporary directory is removed; one named by the variable stays for the reader that
  // comes after.
  if (std::getenv("TARNEL_EXPORT_DIR") == nullptr) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace export_files_tests
}  // namespace tarnel::engine

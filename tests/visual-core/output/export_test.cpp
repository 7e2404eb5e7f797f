/*
 * Exercises the graph export from format and file names to the finished documents. An export
 * starts from an explicit node list, from the nodes loaded in a live session, or from a captured
 * output, and the tests take each way in. Some results are compared directly; others are written
 * to a temporary directory and read back by Python scripts, so that a foreign parser judges them.
 * The small graph from people() carries two relation properties that D3 JSON must refuse, and
 * several tests choose their nodes to include or avoid them.
 */
#include "visual-core/output/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/io/export/external_reader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/output/output_fixture.h"
#include "visual-core/output/output_previews.h"

namespace tarnel::visual {
namespace export_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)
using engine::export_test::python_reader_missing;
using engine::export_test::run_python;

// 0 ann, 1 bob (Person), 2 oslo (City), 3 cid (Person); 0 -> 1 KNOWS {source "x"}, 0 -> 2
// LIVES_IN, 1 -> 2 LIVES_IN {weight 2}, 3 -> 1 KNOWS {type "old"}.
fixtures::ContainerDescription people() {
  fixtures::ContainerDescription g;
  g.nodes.push_back(node_of("Person", "ann"));
  g.nodes.push_back(node_of("Person", "bob"));
  g.nodes.push_back(node_of("City", "oslo"));
  g.nodes.push_back(node_of("Person", "cid"));
  // The properties source here and type on the last relation share their names with fields that
  // describe a link itself, which makes the JSON guard refuse them. weight on relation 2 is an
  // ordinary property.
  g.edges.push_back(edge_of(0, 1, "KNOWS", {{"source", Value::string("x")}}));
  g.edges.push_back(edge_of(0, 2, "LIVES_IN"));
  g.edges.push_back(edge_of(1, 2, "LIVES_IN", {{"weight", Value::int64(2)}}));
  g.edges.push_back(edge_of(3, 1, "KNOWS", {{"type", Value::string("old")}}));
  return g;
}

// Python's print ends a line with \r\n on Windows and \n elsewhere, so both characters are
// stripped before outputs are compared.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(ViewExport, FormatNamesAreExactAndCaseSensitive) {
  // Each name has to parse back to the format it came from, which also means that no two formats
  // share a name.
  for (const ExportFormat format : kExportFormats) {
    EXPECT_EQ(export_format_parse(export_format_name(format)), format);
  }
  // These differ from valid names in case, in a space where the hyphen belongs, or altogether;
  // none is corrected to the nearest match.
  for (const char* name : {"GraphML", "csv edges", "xml", ""}) {
    SCOPED_TRACE(name);
    auto parsed = export_format_parse(name);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), "'" + std::string(name) +
                                  "' is not an export format. Try one of: graphml, gexf, csv, "
                                  "csv-edges, json");
  }
  // The extension is not the format name: csv-edges files end in csv, just like csv files.
  EXPECT_EQ(export_format_extension(ExportFormat::CsvEdges), "csv");
}

TEST(ViewExport, AnEmptyListHasNothingToExportInEveryFormat) {
  auto session = open_graph(people());
  for (const ExportFormat format : kExportFormats) {
    SCOPED_TRACE(export_format_name(format));
    auto exported = export_loaded_view(*session->store(), {}, format, "g.trn");
    ASSERT_FALSE(exported.has_value());
    EXPECT_EQ(exported.error(),
              "there is nothing to export: no instance nodes are loaded. Expand a type or run a "
              "query with 'show in graph' first.");
    // The session has loaded nothing, so the live route must end in the same refusal. Comparing it
    // with the text above keeps the two routes in step.
    auto live = session_export_view(*session, format);
    ASSERT_FALSE(live.has_value());
    EXPECT_EQ(core_error_display(live.error()), exported.error());
  }
}

TEST(ViewExport, JsonRefusesARelationPropertyThatWouldOverwriteTopology) {
  auto session = open_graph(people());
  const engine::DirGraph& graph = *session->store();
  const std::string guard(kD3RelationGuardMessage);
  // ann and bob bring in relation 0, whose source property would replace the link's own source.
  auto json = export_loaded_view(graph, std::vector<std::uint32_t>{0, 1}, ExportFormat::Json, "g");
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error(), guard);
  // cid and bob select relation 3 instead, so the guard is also shown to catch type, and to work
  // when called on its own.
  EXPECT_EQ(d3_json_relation_guard(graph, std::vector<std::uint32_t>{3, 1}).error(), guard);
  // The same two nodes pass as GraphML; the restriction belongs to JSON only.
  EXPECT_TRUE(
      export_loaded_view(graph, std::vector<std::uint32_t>{0, 1}, ExportFormat::Graphml, "g"));
  // A relation towards a node that is not listed is not exported, so it does not stop D3 JSON.
  auto unlisted =
      export_loaded_view(graph, std::vector<std::uint32_t>{0, 2, 3}, ExportFormat::Json, "g");
  // Without bob, relations 0, 2 and 3 each lose an end, and ann -> oslo remains, which has no
  // properties.
  ASSERT_TRUE(unlisted.has_value()) << unlisted.error();
  EXPECT_NE(unlisted->content.find("\"links\""), std::string::npos);
  EXPECT_EQ(unlisted->nodes, 3u);
  EXPECT_EQ(unlisted->format, ExportFormat::Json);
}

// The stem loses its directory, its last extension and its leading dots, and graph stands in when
// nothing is left. Characters such as the colon, the star and the tab become hyphens: a:b*c gives
// a-b-c. A hyphen left at the end goes too, so tab-here- gives tab-here-view. The two bytes
// \xc2\x85 are one UTF-8 control character and give one hyphen, while the invalid byte \xff
// becomes U+FFFD.
TEST(ViewExport, FileNamesFollowTheNameTextsStem) {
  const struct {
    std::string name;
    ExportFormat format;
    std::string expected;
  } cases[] = {
      {"/data/My Graph.trn", ExportFormat::Graphml, "My Graph-view.graphml"},
      {"a:b*c.trn", ExportFormat::Csv, "a-b-c-view.csv"},
      {"...trn", ExportFormat::Json, "graph-view.json"},
      {".hidden", ExportFormat::Gexf, "hidden-view.gexf"},
      {"", ExportFormat::Gexf, "graph-view.gexf"},
      {"dir/people.trn", ExportFormat::CsvEdges, "people-view.csv"},
      {"/data/..", ExportFormat::Graphml, "graph-view.graphml"},
      {"/", ExportFormat::Graphml, "graph-view.graphml"},
      {"tab\there?.trn", ExportFormat::Graphml, "tab-here-view.graphml"},
      {"c1\xc2\x85x.trn", ExportFormat::Graphml, "c1-x-view.graphml"},
      {"bad\xff.trn", ExportFormat::Graphml, "bad\xef\xbf\xbd-view.graphml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(export_file_name(c.name, c.format), c.expected);
  }
  auto session = open_graph(people());
  // A full export must use the same naming, directory part removed and extension taken from the
  // format.
  auto exported = export_loaded_view(*session->store(), std::vector<std::uint32_t>{0},
                                     ExportFormat::CsvEdges, "/data/My Graph.trn");
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(exported->file_name, "My Graph-view.csv");
}

TEST(ViewExport, CsvKeepsTheNodesTableAndCsvEdgesTheRelations) {
  auto session = open_graph(people());
  const std::vector<std::uint32_t> nodes = {0, 1, 2};
  auto csv = export_loaded_view(*session->store(), nodes, ExportFormat::Csv, "g");
  auto edges = export_loaded_view(*session->store(), nodes, ExportFormat::CsvEdges, "g");
  ASSERT_TRUE(csv && edges);
  EXPECT_EQ(csv->content.substr(0, csv->content.find('\n')), "id,type,title");
  // The whole header line is compared, so it also shows that the relation properties source and
  // weight get no columns of their own.
  EXPECT_EQ(edges->content.substr(0, edges->content.find('\n')), "source,target,type");
}

TEST(ViewExport, AllTypeIndexNodesListEveryTypedNodeAscending) {
  auto session = open_graph(people());
  // Person holds 0, 1 and 3 and City holds 2. Listing type by type could give 0, 1, 3, 2, so the
  // result must be ordered across types.
  EXPECT_EQ(all_type_index_nodes(*session->store()), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// The live view's export lists its loaded slots in slot order; readers that are not ours read it.
TEST(ViewExport, TheLiveViewsDocumentsReadBack) {
  if (auto missing = python_reader_missing("networkx")) GTEST_SKIP() << *missing;
  auto session = open_graph(people());
  // The reversed order makes slot order differ from node order, which the csv case below relies
  // on. cid stays out, and with him relation 3.
  load(*session, {2, 1, 0});
  fixtures::FixtureDir dir;
  for (const ExportFormat format : kExportFormats) {
    if (format == ExportFormat::Json) continue;  // refused: ann -> bob carries "source"
    auto exported = session_export_view(*session, format);
    ASSERT_TRUE(exported.has_value()) << core_error_display(exported.error());
    EXPECT_EQ(exported->file_name, "people-view." + std::string(export_format_extension(format)));
    // The file is named after the format, not the extension; csv and csv-edges would otherwise
    // overwrite each other.
    dir.write(std::string("live.") + std::string(export_format_name(format)), exported->content);
  }
  EXPECT_EQ(core_error_display(session_export_view(*session, ExportFormat::Json).error()),
            kD3RelationGuardMessage);

  // Each script gets the document's path as its argument and prints one line. The scripts sort
  // where order does not matter; the csv one does not, because its rows must come out in slot
  // order: oslo, bob, ann.
  const struct {
    const char* name;
    const char* file;
    const char* script;
    const char* expected;
  } cases[] = {
      {"graphml", "live.graphml",
       "import sys, networkx as nx\n"
       "g = nx.read_graphml(sys.argv[1])\n"
       "print(len(g), sorted((g.nodes[u]['title'], g.nodes[v]['title'], "
       "d['connection_type']) for u, v, d in g.edges(data=True)))\n",
       "3 [('ann', 'bob', 'KNOWS'), ('ann', 'oslo', 'LIVES_IN'), ('bob', 'oslo', 'LIVES_IN')]"},
      {"gexf", "live.gexf",
       "import sys, networkx as nx\n"
       "g = nx.read_gexf(sys.argv[1])\n"
       "print(len(g), sorted((g.nodes[u]['label'], g.nodes[v]['label']) for u, v in g.edges()))\n",
       "3 [('ann', 'bob'), ('ann', 'oslo'), ('bob', 'oslo')]"},
      {"csv", "live.csv",
       "import sys, csv\n"
       "print([row['title'] for row in csv.DictReader(open(sys.argv[1], newline=''))])\n",
       "['oslo', 'bob', 'ann']"},
      {"csv-edges", "live.csv-edges",
       "import sys, csv\n"
       "print(sorted(row['type'] for row in csv.DictReader(open(sys.argv[1], newline=''))))\n",
       "['KNOWS', 'LIVES_IN', 'LIVES_IN']"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto script = dir.write(std::string("read_") + c.name + ".py", c.script);
    const auto run = run_python(script, dir.path() / c.file);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(trimmed(run.output), c.expected);
  }
}

// A captured view's export: node positions follow capture order.
TEST(ViewExport, ACapturedViewsDocumentsReadBack) {
  if (auto missing = python_reader_missing("networkx")) GTEST_SKIP() << *missing;
  fixtures::ContainerDescription g = people();
  // Relations 0 and 3 carry the properties that the JSON guard refuses, so they are cleared to let
  // all four relations through.
  g.edges[0]->properties.clear();
  g.edges[3]->properties.clear();
  auto session = open_graph(g);
  // Loaded in reverse on purpose: the names read back below must follow ascending source order,
  // not this one.
  load(*session, {3, 2, 1, 0});
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  fixtures::FixtureDir dir;
  for (const ExportFormat format : {ExportFormat::Graphml, ExportFormat::Json}) {
    auto exported = output_export_preview(output, format);
    ASSERT_TRUE(exported.has_value()) << exported.error();
    dir.write(std::string("captured.") + std::string(export_format_name(format)),
              exported->content);
  }
  // Node ids are a letter and a number, so the script sorts by the number; as text, n10 would come
  // before n2.
  const auto graphml = dir.write(
      "read_graphml.py",
      "import sys, networkx as nx\n"
      "g = nx.read_graphml(sys.argv[1])\n"
      "print([g.nodes[n]['title'] for n in sorted(g.nodes, key=lambda n: int(n[1:]))])\n");
  auto run = run_python(graphml, dir.path() / "captured.graphml");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(trimmed(run.output), "['ann', 'bob', 'oslo', 'cid']");
  const auto json = dir.write("read_json.py",
                              "import sys, json\n"
                              "d = json.load(open(sys.argv[1]))\n"
                              "print(len(d['nodes']), len(d['links']))\n");
  run = run_python(json, dir.path() / "captured.json");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(trimmed(run.output), "4 4");
}

}  // namespace
}  // namespace export_tests
}  // namespace tarnel::visual

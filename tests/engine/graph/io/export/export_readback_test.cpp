// Exported documents read back by readers that are not ours: networkx and igraph (Python), the
// Python json and csv modules, and xmllint. Each test skips, saying why, when a reader is missing.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graph/io/export/current_selection.h"
#include "engine/graph/io/export/graph_export.h"
#include "tests/engine/graph/io/export/export_fixture.h"
#include "tests/engine/graph/io/export/external_reader.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine {
namespace export_readback_tests {
namespace {

using export_test::fill_graph;
using export_test::python_reader_missing;
using export_test::run_python;
using export_test::run_reader;

// Puts the node indices into a single group without a parent, in the given order and with repeats
// kept. A new selection already has one level, so levels.back() is valid here.
CurrentSelection select(std::vector<std::uint32_t> nodes) {
  CurrentSelection selection = current_selection_new();
  selection_level_insert(selection.levels.back(), std::nullopt, std::move(nodes));
  return selection;
}

// Python's print ends its output with a line feed. Only line ends at the very end are cut, so line
// breaks or spaces inside the text still count in the comparison.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// One reading of one exported file. The script gets the document's path as sys.argv[1], and
// `expected` is compared with its output after the trailing line end is cut.
struct ReaderCase {
  std::string name;
  std::string module;  // the Python module the script needs
  std::string file;    // the document it reads
  std::string script;
  std::string expected;  // what it prints
};

// Runs the cases one after another in `dir`, where the documents must already have been written. A
// missing module is a failure here and not a skip, so callers do their skipping first; the loop
// still goes on to the next case.
void check_readers(const fixtures::FixtureDir& dir, const std::vector<ReaderCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (auto missing = python_reader_missing(c.module)) {
      ADD_FAILURE() << "reader not run: " << *missing;
      continue;
    }
    // The case name becomes part of a file name that run_python puts between single quotes in a
    // shell command, so it must not contain a quote or a slash.
    const auto script = dir.write("read_" + c.name + ".py", c.script);
    const auto run = run_python(script, dir.path() / c.file);
    // The output also holds standard error, so a Python traceback shows up in the failure message.
    // Both checks are EXPECT, which lets the remaining cases run.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(trimmed(run.output), c.expected);
  }
}

// --- A node listed more than once --------------------------------------------------------------

// 0 -> 1 (KNOWS), 1 -> 0 (KNOWS), 1 -> 1 (SELF), 0 -> 2 (LIVES_IN); the selection lists 1 and 0
// several times and leaves 2 out.
TEST(ExportReadBack, RepeatedNodeIsWrittenOnceInEveryFormat) {
  // GTEST_SKIP returns from the test body, so one missing module skips all the cases below, those
  // for json and csv included.
  for (const char* module : {"networkx", "igraph"}) {
    if (auto missing = python_reader_missing(module)) GTEST_SKIP() << *missing;
  }
  DirGraph graph = new_graph();
  fill_graph(graph,
             {{"Person", Value::string("a"), Value::string("Ann")},
              {"Person", Value::string("b"), Value::string("Bob")},
              {"City", Value::string("c"), Value::string("Rome")}},
             {{0, 1, "KNOWS"}, {1, 0, "KNOWS"}, {1, 1, "SELF"}, {0, 2, "LIVES_IN"}});
  // Keeping the first place of each node turns 1, 0, 1, 0, 1 into 1, 0. Node 2 is not listed, so
  // the LIVES_IN edge has no written target and must be absent as well.
  const CurrentSelection selection = select({1, 0, 1, 0, 1});
  auto graphml = export_graph_graphml(graph, &selection);
  auto gexf = export_graph_gexf(graph, &selection);
  auto json = export_graph_json(graph, &selection);
  auto csv = export_graph_csv(graph, &selection);
  ASSERT_TRUE(graphml && gexf && json && csv);
  fixtures::FixtureDir dir;
  dir.write("graph.graphml", *graphml);
  dir.write("graph.gexf", *gexf);
  dir.write("graph.json", *json);
  dir.write("nodes.csv", csv->nodes);
  dir.write("edges.csv", csv->edges);

  // Nodes are printed in document order, which shows 1 before 0, while edges are sorted so that
  // their order does not matter here. The json script goes through ids[...] because links hold
  // positions: position 0 is node 1, whose id is 'b'. networkx returns a DiGraph instead of a
  // MultiDiGraph only when no two edges join the same pair in the same direction, so the printed
  // type name also shows that no edge was doubled.
  check_readers(
      dir, {
               {"graphml_networkx", "networkx", "graph.graphml",
                "import sys, networkx\n"
                "g = networkx.read_graphml(sys.argv[1])\n"
                "print(type(g).__name__, list(g.nodes), sorted((u, v, d['connection_type'])"
                " for u, v, d in g.edges(data=True)))\n",
                "DiGraph ['n1', 'n0'] [('n0', 'n1', 'KNOWS'), ('n1', 'n0', 'KNOWS'), "
                "('n1', 'n1', 'SELF')]"},
               {"graphml_igraph", "igraph", "graph.graphml",
                "import sys, igraph\n"
                "g = igraph.Graph.Read_GraphML(sys.argv[1])\n"
                "t = g.vs['title']\n"
                "print(g.vcount(), t, sorted((t[e.source], t[e.target], e['connection_type'])"
                " for e in g.es))\n",
                "2 ['Bob', 'Ann'] [('Ann', 'Bob', 'KNOWS'), ('Bob', 'Ann', 'KNOWS'), "
                "('Bob', 'Bob', 'SELF')]"},
               {"gexf_networkx", "networkx", "graph.gexf",
                "import sys, networkx\n"
                "g = networkx.read_gexf(sys.argv[1])\n"
                "print(g.number_of_nodes(), list(g.nodes), sorted((u, v, d['connection_type'])"
                " for u, v, d in g.edges(data=True)))\n",
                "2 ['1', '0'] [('0', '1', 'KNOWS'), ('1', '0', 'KNOWS'), ('1', '1', 'SELF')]"},
               {"json", "json", "graph.json",
                "import sys, json\n"
                "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                "ids = [n['id'] for n in d['nodes']]\n"
                "print(ids, sorted((ids[l['source']], ids[l['target']], l['type'])"
                " for l in d['links']))\n",
                "['b', 'a'] [('a', 'b', 'KNOWS'), ('b', 'a', 'KNOWS'), ('b', 'b', 'SELF')]"},
               {"csv", "csv", "nodes.csv",
                "import sys, csv, os\n"
                "nodes = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                "edges_path = os.path.join(os.path.dirname(sys.argv[1]), 'edges.csv')\n"
                "edges = list(csv.reader(open(edges_path, newline='', encoding='utf-8')))[1:]\n"
                "print([n['id'] for n in nodes], sorted(map(tuple, edges)))\n",
                "['1', '0'] [('0', '1', 'KNOWS'), ('1', '0', 'KNOWS'), ('1', '1', 'SELF')]"},
           });
}

// --- Characters that some XML readers fold ------------------------------------------------------

TEST(ExportReadBack, LineSeparatorsComeBackAsThemselves) {
  for (const char* module : {"networkx", "igraph"}) {
    if (auto missing = python_reader_missing(module)) GTEST_SKIP() << *missing;
  }
  // xmllint is a program and not a Python module, so its path is looked up directly.
  if (!std::filesystem::exists(export_test::kXmllint)) {
    GTEST_SKIP() << export_test::kXmllint << " is not installed";
  }
  // U+0085, U+2028 and U+2029 in a title and in a property value (inside the properties JSON).
  const std::string text =
      "a\xC2\x85"
      "b\xE2\x80\xA8"
      "c\xE2\x80\xA9"
      "d";
  DirGraph graph = new_graph();
  // The same text goes into the title, a node property and an edge property. The self edge 0 -> 0
  // gives the edge property a place without a second node.
  fill_graph(graph,
             {{"T", Value::string("x"), Value::string(text), {{"note", Value::string(text)}}}},
             {{0, 0, "R", {{"note", Value::string(text)}}}});
  auto graphml = export_graph_graphml(graph);
  auto gexf = export_graph_gexf(graph);
  ASSERT_TRUE(graphml && gexf);
  // Both documents must hold the decimal references and none of the raw bytes: 0x85 is 133, 0x2028
  // is 8232 and 0x2029 is 8233. The readers below could not tell the two forms apart when they
  // happen to keep raw characters.
  for (const std::string* doc : {&*graphml, &*gexf}) {
    for (const char* raw : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
      EXPECT_EQ(doc->find(raw), std::string::npos) << "raw " << raw;
    }
    EXPECT_NE(doc->find("a&#133;b&#8232;c&#8233;d"), std::string::npos);
  }
  fixtures::FixtureDir dir;
  const auto graphml_path = dir.write("graph.graphml", *graphml);
  const auto gexf_path = dir.write("graph.gexf", *gexf);

  const std::string shown = "'a\\x85b\\u2028c\\u2029d'";
  // The properties are decoded twice, first by the XML reader and then by json.loads, so the
  // references must survive inside the JSON text too. For igraph and GEXF the label is read beside
  // the title, as both carry the same text.
  check_readers(dir, {
                         {"graphml_networkx", "networkx", "graph.graphml",
                          "import sys, json, networkx\n"
                          "g = networkx.read_graphml(sys.argv[1])\n"
                          "n = g.nodes['n0']\n"
                          "print(ascii(n['title']), ascii(json.loads(n['properties'])['note']),"
                          " ascii(json.loads(g.edges['n0', 'n0']['properties'])['note']))\n",
                          shown + " " + shown + " " + shown},
                         {"graphml_igraph", "igraph", "graph.graphml",
                          "import sys, igraph\n"
                          "g = igraph.Graph.Read_GraphML(sys.argv[1])\n"
                          "print(ascii(g.vs[0]['title']), ascii(g.vs[0]['label']))\n",
                          shown + " " + shown},
                         {"gexf_networkx", "networkx", "graph.gexf",
                          "import sys, networkx\n"
                          "g = networkx.read_gexf(sys.argv[1])\n"
                          "print(ascii(g.nodes['0']['label']), ascii(g.nodes['0']['title']))\n",
                          shown + " " + shown},
                     });

  // xmllint takes both documents and gives the characters back from the references.
  for (const auto& [path, xpath] :
       {std::pair{graphml_path, std::string("string(//*[local-name()='data'][@key='node_title'])")},
        std::pair{gexf_path, std::string("string(//*[local-name()='node']/@label)")}}) {
    SCOPED_TRACE(path.filename().string());
    // The XPath contains single quotes, so it goes between double quotes in the shell command, and
    // the path between single ones. local-name() is needed because the documents declare a default
    // namespace, in which a bare element name would match nothing.
    const auto run = run_reader(std::string(export_test::kXmllint) + " --xpath \"" + xpath +
                                "\" '" + path.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // The text ends in "d", so trimming removes only the line end that xmllint adds and none of
    // the separators under test.
    EXPECT_EQ(trimmed(run.output), text);
  }
}

// --- Bytes that are not UTF-8 -------------------------------------------------------------------

TEST(ExportReadBack, JsonOfIllFormedTextsIsUtf8) {
  DirGraph graph = new_graph();
  // Ill-formed bytes sit in each place a text can come from: type names, a title, a property name
  // and its value, a string inside a list, an edge type and an edge property.
  fill_graph(graph,
             {{"T\x80",
               Value::string("a"),
               Value::string("ok\xFF"),
               {{"k\xC3", Value::string("v\xE2\x82")}}},
              {"T\x80", Value::string("b"), Value::list({Value::string("\xED\xA0\x80")}), {}}},
             {{0, 1, "R\xF0\x9F\x98", {{"w", Value::string("\xC0\x80")}}}});
  auto json = export_graph_json_counted(graph);
  ASSERT_TRUE(json.has_value());
  // Type names 2, title 1, property name 1 and value 1, list member 3, edge type 1 and value 2.
  EXPECT_EQ(json->replaced_invalid_utf8, 11u);
  auto plain = export_graph_json(graph);
  ASSERT_TRUE(plain.has_value());
  // The export without a count makes the same replacements; it just does not report them.
  EXPECT_EQ(*plain, json->text);
  // GraphML keeps refusing such bytes, under the first one.
  auto graphml = export_graph_graphml(graph);
  ASSERT_FALSE(graphml.has_value());
  EXPECT_EQ(graphml.error(), "XML export cannot represent character U+0080");

  // The skip stands after the C++ checks, so these run on machines without Python as well.
  if (auto missing = python_reader_missing("json")) GTEST_SKIP() << *missing;
  fixtures::FixtureDir dir;
  dir.write("graph.json", json->text);
  // Strict decoding raises an error on the first ill-formed sequence left in the file, and the
  // case then fails through its exit status.
  check_readers(dir,
                {{"json_strict", "json", "graph.json",
                  "import sys, json\n"
                  "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
                  "print(ascii(d))\n",
                  "{'nodes': [{'id': 'a', 'type': 'T\\ufffd', 'title': 'ok\\ufffd', 'k\\ufffd': "
                  "'v\\ufffd'}, {'id': 'b', 'type': 'T\\ufffd', 'title': {'List': [{'String': "
                  "'\\ufffd\\ufffd\\ufffd'}]}}], 'links': [{'source': 0, 'target': 1, 'type': "
                  "'R\\ufffd', 'w': '\\ufffd\\ufffd'}]}"}});
}

}  // namespace
}  // namespace export_readback_tests
}  // namespace tarnel::engine

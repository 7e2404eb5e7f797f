/*
 * Runs the JSON, GraphML, GEXF and CSV exporters on small in-memory graphs and compares the
 * documents with exact text or with telling fragments. The usual path is new_graph, fill_graph, an
 * optional selection, the export, and a check that the result holds a value before it is read. The
 * selection goes in as a pointer that may be null; its last level decides which nodes are written
 * and in what order. Edge ends are named differently by format: JSON uses positions among the
 * written nodes, CSV and GEXF the node index, and GraphML the index after an "n".
 */
#include "engine/graph/io/export/graph_export.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/graph/io/export/current_selection.h"
#include "tests/engine/graph/io/export/export_fixture.h"

namespace tarnel::engine {
namespace graph_export_tests {
namespace {

using export_test::fill_graph;
using export_test::FixtureEdge;
using export_test::FixtureNode;

// The closing lines are the same with and without content, so graphml_header can cut them off an
// empty document to get the opening part.
constexpr std::string_view kGraphmlFooter = "  </graph>\n</graphml>\n";

// Builds a selection with one level and one group that has no parent. Order and repeats are kept
// as given, which lets the tests below pass duplicates and indices of absent nodes on purpose.
CurrentSelection select(std::vector<std::uint32_t> nodes) {
  CurrentSelection selection = current_selection_new();
  selection_level_insert(selection.levels.back(), std::nullopt, std::move(nodes));
  return selection;
}

// The two-node graph: a1 (Person, Ann, age 42) and b2 (Person, Bob), a1 KNOWS b2 since 2020.
void fill_two_nodes(DirGraph& graph) {
  fill_graph(graph,
             {{"Person", Value::string("a1"), Value::string("Ann"), {{"age", Value::int64(42)}}},
              {"Person", Value::string("b2"), Value::string("Bob")}},
             {{0, 1, "KNOWS", {{"since", Value::int64(2020)}}}});
}

// --- Selection -----------------------------------------------------------------------------------

TEST(CurrentSelection, GroupsConcatenateInInsertionOrder) {
  CurrentSelection selection = current_selection_new();
  ASSERT_EQ(selection.levels.size(), 1u);
  SelectionLevel& level = selection.levels.back();
  selection_level_insert(level, std::nullopt, {3, 1});
  selection_level_insert(level, 7u, {2});
  selection_level_insert(level, std::nullopt, {5, 5});  // replaces the first group in place
  // The group without a parent keeps its first place when its nodes are replaced, so 5, 5 comes
  // before the 2 of parent 7. The repeat stays in this list; it is the exporters that drop it.
  EXPECT_EQ(selection_level_node_indices(level), (std::vector<std::uint32_t>{5, 5, 2}));
}

// --- D3 JSON -------------------------------------------------------------------------------------

TEST(ExportGraphJson, TwoNodeExample) {
  DirGraph graph = new_graph();
  fill_two_nodes(graph);
  auto json = export_graph_json(graph);
  ASSERT_TRUE(json.has_value()) << json.error();
  // "source" and "target" are the positions 0 and 1 in the "nodes" array, not the ids "a1" and
  // "b2". Own properties follow the fixed keys, and Bob, who has none, ends with his title.
  EXPECT_EQ(
      *json,
      "{\n  \"nodes\": [\n    {\"id\":\"a1\",\"type\":\"Person\",\"title\":\"Ann\",\"age\":42},"
      "\n    {\"id\":\"b2\",\"type\":\"Person\",\"title\":\"Bob\"}\n  ],\n  \"links\": [\n    "
      "{\"source\":0,\"target\":1,\"type\":\"KNOWS\",\"since\":2020}\n  ]\n}");
}

TEST(ExportGraphJson, EmptyListKeepsIndentedLines) {
  DirGraph graph = new_graph();
  auto json = export_graph_json(graph);
  ASSERT_TRUE(json.has_value());
  // An empty array still has the indented line where its first element would stand, so the four
  // spaces before the line feed belong to the expected text.
  EXPECT_EQ(*json, "{\n  \"nodes\": [\n    \n  ],\n  \"links\": [\n    \n  ]\n}");
}

TEST(ExportGraphJson, SkipsFixedKeysAndWritesNullsAndLists) {
  DirGraph graph = new_graph();
  // Own properties named like a fixed key are left out, as they would give the object the same key
  // twice: id, type and title on nodes, and source, target and type on links. The match is
  // case-sensitive, so "Title" on the last node is kept.
  fill_graph(
      graph,
      {{"T",
        Value::null(),
        Value::null(),
        {{"title", Value::string("x")}, {"id", Value::int64(1)}, {"type", Value::int64(2)}}},
       {"T", Value::int64(9), Value::string("t"), {{"tags", Value::list({Value::string("x")})}}},
       {"T", Value::int64(10), Value::null(), {{"Title", Value::string("kept")}}}},
      {{0,
        1,
        "R",
        {{"type", Value::int64(1)},
         {"source", Value::int64(2)},
         {"w", Value::float64(0.5)},
         {"target", Value::int64(3)}}}});
  auto json = export_graph_json(graph);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json,
            "{\n  \"nodes\": [\n    {\"id\":null,\"type\":\"T\",\"title\":null},\n    "
            "{\"id\":9,\"type\":\"T\",\"title\":\"t\",\"tags\":{\"List\":[{\"String\":\"x\"}]}},\n"
            "    {\"id\":10,\"type\":\"T\",\"title\":null,\"Title\":\"kept\"}\n  ],\n"
            "  \"links\": [\n    {\"source\":0,\"target\":1,\"type\":\"R\",\"w\":0.5}\n  ]\n}");
}

TEST(ExportGraphJson, LinksUsePositionsOfWrittenObjects) {
  DirGraph graph = new_graph();
  // Node 1 is removed: listing it writes nothing and shifts later positions.
  fill_graph(graph, {{"A", Value::int64(0)}, {"A", Value::int64(1)}, {"A", Value::int64(2)}},
             {{2, 0, "R"}}, {1});
  // Node 2 is written at position 0. Node 1 no longer exists and takes no position, so node 0
  // lands at position 1 and the edge 2 -> 0 reads source 0, target 1.
  CurrentSelection selection = select({2, 1, 0});
  auto json = export_graph_json(graph, &selection);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json,
            "{\n  \"nodes\": [\n    {\"id\":2,\"type\":\"A\",\"title\":null},\n    "
            "{\"id\":0,\"type\":\"A\",\"title\":null}\n  ],\n  \"links\": [\n    "
            "{\"source\":0,\"target\":1,\"type\":\"R\"}\n  ]\n}");
}

// --- Node and edge choice (through the CSV tables) -----------------------------------------------

TEST(ExportSelection, ChoosesNodesAndEdges) {
  // `selection` lists node indices for a single level. `empty_levels` matters only when there is
  // no list: it passes a selection object that has no level at all, which must give the same
  // tables as passing none.
  struct Case {
    std::string name;
    std::optional<std::vector<std::uint32_t>> selection;  // none: no selection
    bool empty_levels = false;
    std::string nodes;
    std::string edges;
  };
  // 0 -> 1 (R), 1 -> 2 (S), 2 -> 2 (L); node 3 removed.
  const std::vector<Case> cases = {
      {"no selection", std::nullopt, false, "id,type,title\n0,A,a\n1,A,b\n2,B,c\n",
       "source,target,type\n0,1,R\n1,2,S\n2,2,L\n"},
      {"selection without levels", std::nullopt, true, "id,type,title\n0,A,a\n1,A,b\n2,B,c\n",
       "source,target,type\n0,1,R\n1,2,S\n2,2,L\n"},
      {"edge to unlisted node left out", std::vector<std::uint32_t>{1, 0}, false,
       "id,type,title\n1,A,b\n0,A,a\n", "source,target,type\n0,1,R\n"},
      {"listed twice", std::vector<std::uint32_t>{2, 2}, false, "id,type,title\n2,B,c\n",
       "source,target,type\n2,2,L\n"},
      {"repeats keep the first place", std::vector<std::uint32_t>{1, 0, 1, 2, 0}, false,
       "id,type,title\n1,A,b\n0,A,a\n2,B,c\n", "source,target,type\n1,2,S\n0,1,R\n2,2,L\n"},
      {"removed and unknown skipped", std::vector<std::uint32_t>{3, 99, 1}, false,
       "id,type,title\n1,A,b\n", "source,target,type\n"},
  };
  DirGraph graph = new_graph();
  // Node 3 takes its edge X along when it is removed, which is why X is missing even from the
  // tables exported without a selection.
  fill_graph(graph,
             {{"A", Value::null(), Value::string("a")},
              {"A", Value::null(), Value::string("b")},
              {"B", Value::null(), Value::string("c")},
              {"B", Value::null(), Value::string("d")}},
             {{0, 1, "R"}, {1, 2, "S"}, {2, 2, "L"}, {3, 0, "X"}}, {3});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the branches because `chosen` points to it until the export is done. With
    // neither option set, the pointer stays null.
    CurrentSelection selection;
    const CurrentSelection* chosen = nullptr;
    if (c.selection) {
      selection = select(*c.selection);
      chosen = &selection;
    } else if (c.empty_levels) {
      chosen = &selection;
    }
    auto csv = export_graph_csv(graph, chosen);
    ASSERT_TRUE(csv.has_value());
    // Rows follow the first mention of each node: 1, 0, 1, 2, 0 gives 1, 0, 2. Index 3 was removed
    // and 99 never existed; both are passed over without an error.
    EXPECT_EQ(csv->nodes, c.nodes);
    // Edges are grouped by source node in that same order, and an edge is kept only when its
    // target is listed too: with 1, 0 the edge 1 -> 2 disappears and 0 -> 1 stays.
    EXPECT_EQ(csv->edges, c.edges);
  }
}

// Every format writes a repeated node once, at its first place, and its edges once.
TEST(ExportSelection, RepeatedNodeWrittenOnceInEveryFormat) {
  DirGraph graph = new_graph();
  fill_graph(graph, {{"A", Value::int64(10)}, {"A", Value::int64(11)}},
             {{0, 1, "R"}, {1, 0, "S"}, {1, 1, "L"}});
  const CurrentSelection selection = select({1, 0, 1, 1, 0});
  auto json = export_graph_json(graph, &selection);
  ASSERT_TRUE(json.has_value());
  // The order 1, 0, 1, 1, 0 shrinks to 1, 0, so position 0 is the node with id 11. Its edges come
  // newest first, L before S, followed by R from the other node. R runs from index 0 to index 1
  // and therefore reads source 1, target 0.
  EXPECT_EQ(*json,
            "{\n  \"nodes\": [\n    {\"id\":11,\"type\":\"A\",\"title\":null},\n    "
            "{\"id\":10,\"type\":\"A\",\"title\":null}\n  ],\n  \"links\": [\n    "
            "{\"source\":0,\"target\":0,\"type\":\"L\"},\n    "
            "{\"source\":0,\"target\":1,\"type\":\"S\"},\n    "
            "{\"source\":1,\"target\":0,\"type\":\"R\"}\n  ]\n}");
  // Counts the places where `needle` begins. It must not be empty, or the search would match at
  // each position.
  const auto count = [](const std::string& doc, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = doc.find(needle); at != std::string::npos; at = doc.find(needle, at + 1)) ++n;
    return n;
  };
  auto graphml = export_graph_graphml(graph, &selection);
  ASSERT_TRUE(graphml.has_value());
  EXPECT_EQ(count(*graphml, "<node id=\"n1\">"), 1u);
  EXPECT_EQ(count(*graphml, "<node id=\"n0\">"), 1u);
  // Nodes come before edges in the document, so the first hit of each text is the node element,
  // and node 1 must stand first.
  EXPECT_LT(graphml->find("\"n1\">"), graphml->find("\"n0\">"));
  EXPECT_EQ(count(*graphml, "<edge "), 3u);
  // Edge ids number the edges as written, L, S, R, so R is e2. Its ends are the graph's own
  // indices, where the JSON above has positions.
  EXPECT_NE(graphml->find("<edge id=\"e2\" source=\"n0\" target=\"n1\">"), std::string::npos);
  auto gexf = export_graph_gexf(graph, &selection);
  ASSERT_TRUE(gexf.has_value());
  // The pattern stops after the id because a GEXF node has its label in the same tag.
  EXPECT_EQ(count(*gexf, "<node id=\"1\""), 1u);
  EXPECT_EQ(count(*gexf, "<node id=\"0\""), 1u);
  EXPECT_EQ(count(*gexf, "<edge "), 3u);
}

TEST(ExportSelection, ReadsTheLastLevel) {
  DirGraph graph = new_graph();
  fill_graph(graph, {{"A"}, {"A"}}, {});
  CurrentSelection selection = select({0});
  // The first level lists node 0 and the added one lists node 1. Only node 1 is written: the
  // levels are not merged.
  selection.levels.emplace_back();
  selection_level_insert(selection.levels.back(), std::nullopt, {1});
  auto csv = export_graph_csv(graph, &selection);
  ASSERT_TRUE(csv.has_value());
  // The id column holds the node's index, and the null title gives an empty last field.
  EXPECT_EQ(csv->nodes, "id,type,title\n1,A,\n");
}

// --- CSV -----------------------------------------------------------------------------------------

TEST(ExportGraphCsv, EmptyGivesHeadersAlone) {
  DirGraph graph = new_graph();
  auto csv = export_graph_csv(graph);
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(csv->nodes, "id,type,title\n");
  EXPECT_EQ(csv->edges, "source,target,type\n");
}

TEST(ExportGraphCsv, QuotesTitlesAndTypes) {
  DirGraph graph = new_graph();
  // Nodes 0 and 1 are removed again, which leaves free slots at the start. The nodes behind them
  // keep their indices.
  fill_graph(graph,
             {{"Person", Value::int64(1), Value::string("x")},
              {"Person", Value::int64(2), Value::string("x")},
              {"Person", Value::int64(3), Value::null()},
              {"a,b", Value::null(), Value::string("say \"hi\"\nthere")},
              {"Person", Value::null(), Value::float64(1e21)}},
             {{3, 3, "c,d"}}, {0, 1});
  auto csv = export_graph_csv(graph);
  ASSERT_TRUE(csv.has_value());
  // The first column starts at 2 although that node's own id value is 3: it is the index that is
  // written. The line feed in the title stays raw inside the quotes, so one record covers two
  // lines of text. A title that is not a string is written as value text, 1e21 with all its
  // digits.
  EXPECT_EQ(csv->nodes,
            "id,type,title\n2,Person,\n3,\"a,b\",\"say \"\"hi\"\"\nthere\"\n"
            "4,Person,1000000000000000000000\n");
  EXPECT_EQ(csv->edges, "source,target,type\n3,3,\"c,d\"\n");
}

// --- GraphML -------------------------------------------------------------------------------------

std::string graphml_header() {
  // Takes the opening part from the export of an empty graph, so tests of the content need not
  // repeat it. EXPECT is used because ASSERT can't stand in a function that returns a value.
  DirGraph graph = new_graph();
  auto doc = export_graph_graphml(graph);
  EXPECT_TRUE(doc.has_value());
  return doc->substr(0, doc->size() - kGraphmlFooter.size());
}

TEST(ExportGraphGraphml, EmptyIsHeaderAndFooter) {
  DirGraph graph = new_graph();
  auto doc = export_graph_graphml(graph);
  ASSERT_TRUE(doc.has_value());
  // The header is 934 bytes long. Any change to its text must change this number here and in the
  // two checks below.
  const std::string header = doc->substr(0, 934);
  EXPECT_EQ(doc->size(), 934 + kGraphmlFooter.size());
  EXPECT_EQ(doc->substr(934), kGraphmlFooter);
  EXPECT_TRUE(header.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<graphml xmlns="));
  EXPECT_NE(header.find("xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns\n         "
                        "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"),
            std::string::npos);
  EXPECT_TRUE(header.ends_with("  <graph id=\"G\" edgedefault=\"directed\">\n"));
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 14);
  // Keys are declared id before label, properties before label.
  EXPECT_LT(header.find("\"node_id\""), header.find("\"node_label\""));
  EXPECT_LT(header.find("\"edge_properties\""), header.find("\"edge_label\""));
}

TEST(ExportGraphGraphml, NodesAndEdges) {
  DirGraph graph = new_graph();
  // Node 0's edge to the unlisted node 2 is written first in storage order (newest first) and
  // must leave no gap in the edge ids.
  fill_graph(graph,
             {{"Person", Value::string("a1"), Value::string("Ann"), {{"age", Value::int64(42)}}},
              {"Person"},
              {"Other"}},
             {{0,
               1,
               "KNOWS",
               {{"since", Value::int64(2020)}, {"tags", Value::list({Value::string("x")})}}},
              {0, 2, "SEES"}});
  CurrentSelection selection = select({0, 1});
  auto doc = export_graph_graphml(graph, &selection);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // A null title or id leaves an empty element, while a node without properties has no
  // node_properties element at all. The label repeats the title, or the type on an edge.
  // Properties are first written as JSON and then escaped for XML, which turns each JSON quote
  // into &quot;. KNOWS is e0 because the dropped SEES edge uses up no number.
  EXPECT_EQ(*doc,
            graphml_header() +
                "    <node id=\"n0\">\n"
                "      <data key=\"node_type\">Person</data>\n"
                "      <data key=\"node_title\">Ann</data>\n"
                "      <data key=\"node_label\">Ann</data>\n"
                "      <data key=\"node_id\">a1</data>\n"
                "      <data key=\"node_properties\">{&quot;age&quot;:42}</data>\n"
                "    </node>\n"
                "    <node id=\"n1\">\n"
                "      <data key=\"node_type\">Person</data>\n"
                "      <data key=\"node_title\"></data>\n"
                "      <data key=\"node_label\"></data>\n"
                "      <data key=\"node_id\"></data>\n"
                "    </node>\n"
                "    <edge id=\"e0\" source=\"n0\" target=\"n1\">\n"
                "      <data key=\"edge_type\">KNOWS</data>\n"
                "      <data key=\"edge_label\">KNOWS</data>\n"
                "      <data key=\"edge_properties\">{&quot;since&quot;:2020,&quot;tags&quot;:"
                "{&quot;List&quot;:[{&quot;String&quot;:&quot;x&quot;}]}}</data>\n"
                "    </edge>\n" +
                std::string(kGraphmlFooter));
}

TEST(ExportGraphGraphml, PropertiesInStorageOrderAndFloats) {
  DirGraph graph = new_graph();
  fill_graph(graph,
             {{"T",
               Value::null(),
               Value::null(),
               {{"age", Value::int64(42)}, {"name", Value::string("Ann")}}},
              {"T", Value::null(), Value::null(), {{"f", Value::float64(-0.0)}}}},
             {});
  // The own property map enumerates in its own order; the text follows it.
  const NodeRecord* record = backend_node_slot(graph.backend, 0);
  ASSERT_NE(record, nullptr);
  std::string expected;
  // Builds the expected text in the map's own order, so the test does not depend on which of the
  // two names comes first. The first entry opens the brace and the second adds a comma; with just
  // two names, a key other than "age" must be "name".
  for (const auto& [key, value] : *record->own_properties()) {
    expected += expected.empty() ? "{" : ",";
    expected +=
        key == InternedKey::of("age") ? "&quot;age&quot;:42" : "&quot;name&quot;:&quot;Ann&quot;";
  }
  expected += "}";
  auto doc = export_graph_graphml(graph);
  ASSERT_TRUE(doc.has_value());
  EXPECT_NE(doc->find("      <data key=\"node_properties\">" + expected + "</data>\n"),
            std::string::npos);
  // Negative zero keeps its sign and loses its fraction, as in the plain value text.
  EXPECT_NE(doc->find("      <data key=\"node_properties\">{&quot;f&quot;:-0}</data>\n"),
            std::string::npos);
}

// --- XML refusals --------------------------------------------------------------------------------

TEST(ExportXml, RefusesWholeDocument) {
  struct Case {
    std::string name;
    FixtureNode node;
    std::string edge_type;
    std::string message;
  };
  // Each case puts one forbidden control character into a different text: the node's title, its
  // type, and the type of the edge.
  const std::vector<Case> cases = {
      {"title",
       {"T", Value::null(), Value::string("a\x01")},
       "R",
       "XML export cannot represent character U+0001"},
      {"type",
       {"T\x0B", Value::null(), Value::string("t")},
       "R",
       "XML export cannot represent character U+000B"},
      {"edge type",
       {"T", Value::null(), Value::string("t")},
       "R\x1F",
       "XML export cannot represent character U+001F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = new_graph();
    // The self edge 0 -> 0 carries the edge type without needing a second node.
    fill_graph(graph, {c.node}, {{0, 0, c.edge_type}});
    auto graphml = export_graph_graphml(graph);
    // The result is an error without partial text, and both XML formats report the same message.
    ASSERT_FALSE(graphml.has_value());
    EXPECT_EQ(graphml.error(), c.message);
    auto gexf = export_graph_gexf(graph);
    ASSERT_FALSE(gexf.has_value());
    EXPECT_EQ(gexf.error(), c.message);
  }
}

TEST(ExportXml, GraphmlPropertyTextIsEscapedAndChecked) {
  DirGraph graph = new_graph();
  // The title goes straight to XML escaping, the property value through JSON escaping first. That
  // is why U+0002 can be written here, while U+0001 in a title refuses the whole document in the
  // test above.
  fill_graph(graph,
             {{"T", Value::null(), Value::string("tab\there"), {{"p", Value::string("\x02")}}}},
             {});
  auto doc = export_graph_graphml(graph);
  // The property text's JSON escape "\u0002" is plain ASCII, so only the title's tab matters.
  ASSERT_TRUE(doc.has_value());
  EXPECT_NE(doc->find("<data key=\"node_title\">tab&#9;here</data>"), std::string::npos);
  // The document holds a backslash followed by u0002, six ASCII characters that a JSON parser
  // turns back into the control character.
  EXPECT_NE(doc->find("{&quot;p&quot;:&quot;\\u0002&quot;}"), std::string::npos);
}

// --- Interner invariant --------------------------------------------------------------------------

TEST(ExportInternal, TypeWithoutNameStopsEveryExport) {
  DirGraph graph = new_graph();
  StableGraph slots;
  // The key is made directly from a number and never passes through the interner, so it has no
  // name. fill_graph can't build this node, as it interns the names it is given.
  slots.add_node(NodeRecord{Value::null(), Value::null(), InternedKey(77), OwnProperties{}});
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  // The interner of a new graph is empty, hence "0 entries". The four exporters must all stop with
  // this same message.
  const std::string message = "InternedKey 77 not found in StringInterner (0 entries)";
  auto json = export_graph_json(graph);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error(), message);
  auto graphml = export_graph_graphml(graph);
  ASSERT_FALSE(graphml.has_value());
  EXPECT_EQ(graphml.error(), message);
  auto gexf = export_graph_gexf(graph);
  ASSERT_FALSE(gexf.has_value());
  EXPECT_EQ(gexf.error(), message);
  auto csv = export_graph_csv(graph);
  ASSERT_FALSE(csv.has_value());
  EXPECT_EQ(csv.error(), message);
}

TEST(ExportInternal, ConnectionTypeWithoutName) {
  DirGraph graph = new_graph();
  fill_graph(graph, {{"T"}}, {});
  StableGraph slots;
  // "T" was already interned by fill_graph. Interning it again adds no entry, which is why the
  // message below says "1 entries".
  auto type = graph.interner.intern("T");
  ASSERT_TRUE(type.has_value());
  slots.add_node(NodeRecord{Value::null(), Value::null(), *type, OwnProperties{}});
  (void)slots.add_edge(0, 0, EdgeRecord{{}, InternedKey(5)});
  // Replaces the graph that fill_graph stored. The node's type has a name, so the nodes can be
  // written and the error comes from the edge's key 5 alone.
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  auto csv = export_graph_csv(graph);
  ASSERT_FALSE(csv.has_value());
  EXPECT_EQ(csv.error(), "InternedKey 5 not found in StringInterner (1 entries)");
}

// --- GEXF ----------------------------------------------------------------------------------------

constexpr std::string_view kGexfHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gexf xmlns=\"http://www.gexf.net/1.2draft\"\n"
    "      xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "      xsi:schemaLocation=\"http://www.gexf.net/1.2draft "
    "http://www.gexf.net/1.2draft/gexf.xsd\"\n"
    "      version=\"1.2\">\n"
    "  <meta>\n"
    "    <creator>tarnel</creator>\n"
    "    <description>Exported from Quorvane</description>\n"
    "  </meta>\n"
    "  <graph mode=\"static\" defaultedgetype=\"directed\">\n"
    "    <attributes class=\"node\">\n"
    "      <attribute id=\"0\" title=\"type\" type=\"string\"/>\n"
    "      <attribute id=\"1\" title=\"title\" type=\"string\"/>\n"
    "    </attributes>\n"
    "    <attributes class=\"edge\">\n"
    "      <attribute id=\"0\" title=\"connection_type\" type=\"string\"/>\n"
    "    </attributes>\n";

TEST(ExportGraphGexf, Empty) {
  DirGraph graph = new_graph();
  auto doc = export_graph_gexf(graph);
  ASSERT_TRUE(doc.has_value());
  // Unlike in the JSON export, empty lists have no blank line: the closing tag follows the opening
  // one directly.
  EXPECT_EQ(*doc,
            fmt::format("{}{}", kGexfHeader,
                        "    <nodes>\n    </nodes>\n    <edges>\n    </edges>\n"
                        "  </graph>\n</gexf>\n"));
}

TEST(ExportGraphGexf, NodesAndEdges) {
  DirGraph graph = new_graph();
  // The type names hold an ampersand and a double quote, which must be escaped because GEXF puts
  // texts into attribute values. Node 2 is left out of the selection, and the SKIPPED edge goes
  // with it.
  fill_graph(graph,
             {{"A&B", Value::int64(1), Value::string("Ann")},
              {"Q\"", Value::int64(2), Value::null()},
              {"A", Value::int64(3)}},
             {{1, 0, "KNOWS"}, {0, 2, "SKIPPED"}, {0, 1, "LIKES"}}, {});
  CurrentSelection selection = select({1, 0});
  auto doc = export_graph_gexf(graph, &selection);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // Node 1 is listed first, so its edge KNOWS gets id 0 and LIKES from node 0 gets id 1. The label
  // repeats the title, and a null title makes both empty. Node ids are the indices 1 and 0; the
  // own ids 2 and 1 are not written.
  EXPECT_EQ(*doc, fmt::format("{}{}", kGexfHeader,
                      "    <nodes>\n"
                      "      <node id=\"1\" label=\"\">\n"
                      "        <attvalues>\n"
                      "          <attvalue for=\"0\" value=\"Q&quot;\"/>\n"
                      "          <attvalue for=\"1\" value=\"\"/>\n"
                      "        </attvalues>\n"
                      "      </node>\n"
                      "      <node id=\"0\" label=\"Ann\">\n"
                      "        <attvalues>\n"
                      "          <attvalue for=\"0\" value=\"A&amp;B\"/>\n"
                      "          <attvalue for=\"1\" value=\"Ann\"/>\n"
                      "        </attvalues>\n"
                      "      </node>\n"
                      "    </nodes>\n"
                      "    <edges>\n"
                      "      <edge id=\"0\" source=\"1\" target=\"0\">\n"
                      "        <attvalues>\n"
                      "          <attvalue for=\"0\" value=\"KNOWS\"/>\n"
                      "        </attvalues>\n"
                      "      </edge>\n"
                      "      <edge id=\"1\" source=\"0\" target=\"1\">\n"
                      "        <attvalues>\n"
                      "          <attvalue for=\"0\" value=\"LIKES\"/>\n"
                      "        </attvalues>\n"
                      "      </edge>\n"
                      "    </edges>\n"
                      "  </graph>\n</gexf>\n"));
}

}  // namespace
}  // namespace graph_export_tests
}  // namespace tarnel::engine

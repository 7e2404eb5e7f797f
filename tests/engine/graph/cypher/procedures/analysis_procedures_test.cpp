// The code-graph analysis procedures through the read entry: dead_code, affected_tests, rev_diff
// and refresh_stats on graphs written by the fixture writer, their messages, and the two YIELD
// refusals that only a direct call can reach (the read entry always yields a catalog column).

#include "engine/graph/cypher/procedures/analysis_procedures.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace analysis_procedures_tests {
namespace {

using procedure_test::rows_of;
using Texts = std::vector<std::string>;
using Props = std::vector<std::pair<std::string, Value>>;

using Case = procedure_test::QueryCase;
using procedure_test::run_cases;

// Collects nodes and edges in a container description, which open() writes to bytes and loads
// back, so the tests run on a graph that has passed through the real loader. Nodes are numbered in
// the order they are added, and edges refer to those numbers.
class GraphBuilder {
 public:
  // Returns the index of the new node, which is what edge() takes for its two ends. The id plays
  // no part in that, so two nodes may share an id and still be told apart, as the two src/dup.py
  // files in imports_graph are.
  std::uint32_t node(std::string type, Value id, Props properties = {},
                     Value title = Value::null()) {
    g_.nodes.push_back(
        fixtures::ContainerNode{std::move(id), std::move(title), std::move(type), properties});
    return static_cast<std::uint32_t>(g_.nodes.size() - 1);
  }
  // Source and target are indexes returned by node(), and direction matters: an importer or caller
  // is the source. The edge gets no properties.
  void edge(std::uint32_t source, std::uint32_t target, std::string type) {
    g_.edges.push_back(fixtures::ContainerEdge{source, target, std::move(type), {}});
  }
  // A failed load is recorded as a non-fatal failure and gives nullptr, so each test asserts on
  // the pointer before it dereferences the graph. The description is left unchanged.
  [[nodiscard]] std::shared_ptr<DirGraph> open() const {
    auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g_)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }

 private:
  fixtures::ContainerDescription g_;
};

Value text(std::string_view s) { return Value::string(s); }

Value texts(std::vector<Value> items) { return Value::list(std::move(items)); }

// Success becomes the plain text "rows", so a call that should have been refused shows up as a
// text mismatch and error() is not read on a result that holds rows.
std::string error_text(const AnalysisRows& rows) {
  return rows ? std::string("rows") : procedure_test::message_of(rows.error());
}

// --- dead_code --------------------------------------------------------------------------------

std::shared_ptr<DirGraph> functions_graph() {
  // Each node stands on one side of a dead_code rule, and its id says which. The expected lists in
  // the tests follow the order of insertion here, so a new function belongs in those lists at its
  // own position.
  GraphBuilder b;
  // These five are left out by name alone, as nothing points at them: main by itself, main after a
  // dot or a double colon, and last segments that begin and end with two underscores. The bare
  // "__" counts as such a name too.
  for (const char* id : {"main", "pkg.main", "a::main", "Cls.__init__", "__"}) {
    b.node("Function", text(id));
  }
  // Near misses of the name rules, all reported: main_loop merely starts with main, _private_ has
  // single underscores, and domain ends in the letters main without a separator before them.
  const auto loop = b.node("Function", text("app.main_loop"));
  b.node("Function", text("m._private_"));
  b.node("Function", text("m.domain"));
  const auto recursive = b.node("Function", text("m.recursive"));
  const auto called = b.node("Function", text("m.called"));
  const auto decorator = b.node("Function", text("m.decorator"));
  const auto other = b.node("Function", text("m.only_other_use"));
  // The test flag has to be a boolean. m.test_x is left out by default, while m.text_test carries
  // the text "true" and is reported like an ordinary function.
  b.node("Function", text("m.test_x"), {{"is_test", Value::boolean(true)}});
  b.node("Function", text("m.text_test"), {{"is_test", text("true")}});
  b.node("Function", text("m.pub"), {{"visibility", text("public")}});
  b.node("Function", text("m.Pub"), {{"visibility", text("Public")}});
  // An integer id has no name to compare with the entry point rules, so this function is judged by
  // its edges alone and is reported as 77, without quotes.
  b.node("Function", Value::int64(77));
  const auto file = b.node("File", text("m.py"));
  // A self-call counts as a use, so m.recursive is missing from the expected rows although no
  // other function calls it.
  b.edge(recursive, recursive, "CALLS");
  b.edge(loop, called, "CALLS");
  // Keeps the decorator out of the result through its outgoing edge; m.decorator has no incoming
  // edge at all.
  b.edge(decorator, called, "DECORATES");
  // USES and CONTAINS are not uses in the sense of dead_code: m.only_other_use and app.main_loop
  // are both reported in spite of these incoming edges. The CONTAINS edge also serves the case
  // that matches on from the yielded node.
  b.edge(loop, other, "USES");
  b.edge(file, loop, "CONTAINS");
  return b.open();
}

TEST(DeadCode, ReportsFunctionsNothingUses) {
  const auto graph = functions_graph();
  ASSERT_NE(graph, nullptr);
  // Formats the braces of the argument map in as a value, so they need no escaping in the format
  // string.
  const auto ids = [](const std::string& arguments) {
    return fmt::format("CALL dead_code({}) YIELD node AS f RETURN f.id", arguments);
  };
  // Eight of the seventeen functions remain with default flags. The case with flags of the wrong
  // kind expects this same list, which shows that 'true' and 1 switch nothing on.
  const Texts unused = {
      "\"app.main_loop\"", "\"m._private_\"", "\"m.domain\"", "\"m.only_other_use\"",
      "\"m.text_test\"",   "\"m.pub\"",       "\"m.Pub\"",    "77"};
  // exclude_public drops m.pub but keeps m.Pub, because the spelling must match exactly. In the
  // last case the yielded node is already bound when MATCH runs, so of the eight rows just
  // app.main_loop survives, the one with an incoming CONTAINS edge.
  const Case cases[] = {
      {"entry points, uses, decorators and tests are left out", ids("{}"), unused},
      {"exclude_public leaves out exact public spellings",
       ids("{exclude_public: true}"),
       {"\"app.main_loop\"", "\"m._private_\"", "\"m.domain\"", "\"m.only_other_use\"",
        "\"m.text_test\"", "\"m.Pub\"", "77"}},
      {"include_tests keeps tests",
       ids("{include_tests: true}"),
       {"\"app.main_loop\"", "\"m._private_\"", "\"m.domain\"", "\"m.only_other_use\"",
        "\"m.test_x\"", "\"m.text_test\"", "\"m.pub\"", "\"m.Pub\"", "77"}},
      {"flags of another kind read as false", ids("{exclude_public: 'true', include_tests: 1}"),
       unused},
      {"the node binding composes",
       "CALL dead_code() YIELD node MATCH (node)<-[:CONTAINS]-(f) RETURN f.id, node.id",
       {"\"m.py\" | \"app.main_loop\""}},
  };
  run_cases(*graph, cases);
}

TEST(DeadCode, WithoutFunctionsThereAreNoRows) {
  const auto graph = procedure_test::people_graph();
  ASSERT_NE(graph, nullptr);
  // A graph without the Function type is not an error; the call simply yields nothing.
  EXPECT_EQ(rows_of(*graph, "CALL dead_code() YIELD node RETURN node"), Texts{});
}

TEST(DeadCode, WalksEdgesOnEveryBackend) {
  // Ids are integers here, so only the edges decide.
  match_test::Graph g;
  // The functions take indexes 0 to 4 and the module index 5, and the edges below refer to these
  // positions.
  for (int i = 0; i < 5; ++i) g.nodes.push_back({"Function", fmt::format("f{}", i), i});
  g.nodes.push_back({"Module", "mod", 5});
  g.edges.push_back({0, 1, "CALLS", {}});
  // The only edge into f2 comes from a module, so a use counts whatever the type of its source
  // node.
  g.edges.push_back({5, 2, "HANDLES", {}});
  g.edges.push_back({3, 0, "DECORATES", {}});
  g.edges.push_back({0, 4, "IMPORTS", {}});
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Each backend gets its own directory, declared before the graph so that it is destroyed after
    // it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    // f0 is decorated (an inbound DECORATES), f3 decorates, f1 and f2 are used; f4 is reached by
    // an edge type that is not a use.
    EXPECT_EQ(rows_of(*graph, "CALL dead_code() YIELD node RETURN node.name"), Texts{"\"f4\""});
  }
}

TEST(DeadCode, RequiresTheNodeColumn) {
  const auto graph = functions_graph();
  ASSERT_NE(graph, nullptr);
  // An empty YIELD list reaches the procedure's own column check, and the message prints the
  // columns it got, here [].
  const std::vector<YieldItem> none;
  EXPECT_EQ(error_text(run_analysis_procedure("dead_code", *graph, {}, none)),
            "CALL dead_code: must YIELD 'node'. Got [].");
  // pagerank is a catalog procedure, but not one this dispatcher handles. The wrong name comes
  // back as an error value, and it is reported ahead of the equally empty YIELD list.
  EXPECT_EQ(error_text(run_analysis_procedure("pagerank", *graph, {}, none)),
            "internal error: entered unreachable code: non-analysis procedure routed to analysis "
            "dispatcher: pagerank");
}

// --- affected_tests ---------------------------------------------------------------------------

std::shared_ptr<DirGraph> imports_graph() {
  // IMPORTS edges run from the importing file to the imported one, so affected_tests has to walk
  // them against their direction, from a changed file to the tests that reach it.
  GraphBuilder b;
  const Props test{{"is_test", Value::boolean(true)}};
  const auto a = b.node("File", text("src/a.py"));
  const auto bee = b.node("File", text("src/b.py"));
  const auto test_a = b.node("File", text("tests/test_a.py"), test);
  const auto test_deep = b.node("File", text("tests/test_deep.py"), test);
  const auto mid = b.node("File", text("src/mid.py"));
  // A node of type Test, not File, is still reported as tests/test_b.py: the boolean flag decides
  // what counts as a test, not the node type.
  const auto test_b = b.node("Test", text("tests/test_b.py"), test);
  const auto m8 = b.node("File", text("src/m8.py"));
  const auto m9 = b.node("File", text("src/m9.py"));
  const auto calls_only = b.node("File", text("tests/test_calls.py"), test);
  // Two files share one path and each has its own importing test. Seeding src/dup.py yields just
  // test_dup_last.py, so the later node stands for the path.
  const auto dup_first = b.node("File", text("src/dup.py"));
  const auto dup_last = b.node("File", text("src/dup.py"));
  const auto test_dup_first = b.node("File", text("tests/test_dup_first.py"), test);
  const auto test_dup_last = b.node("File", text("tests/test_dup_last.py"), test);
  // It imports src/a.py directly and would be at depth 1, but its flag is a text and so it is
  // missing from every expected list.
  const auto text_flag =
      b.node("File", text("tests/test_text_flag.py"), {{"is_test", text("true")}});
  b.edge(test_a, a, "IMPORTS");
  b.edge(mid, a, "IMPORTS");
  b.edge(test_deep, mid, "IMPORTS");  // a route of length 2
  b.edge(m8, a, "IMPORTS");
  b.edge(m9, m8, "IMPORTS");
  b.edge(test_deep, m9, "IMPORTS");  // and one of length 3
  b.edge(test_b, bee, "IMPORTS");
  // A flagged test tied to src/a.py by CALLS alone; it is never expected, since the walk follows
  // IMPORTS.
  b.edge(calls_only, a, "CALLS");
  b.edge(test_dup_first, dup_first, "IMPORTS");
  b.edge(test_dup_last, dup_last, "IMPORTS");
  b.edge(text_flag, a, "IMPORTS");
  // This cycle gives test_b.py two depths to check. With src/a.py changed it is reached through
  // src/b.py at depth 2; with both files changed src/b.py is itself a start at depth 0, and the
  // test is at depth 1.
  b.edge(a, bee, "IMPORTS");  // two changed files importing each other
  b.edge(bee, a, "IMPORTS");
  return b.open();
}

TEST(AffectedTests, FollowsImportsBackwards) {
  const auto graph = imports_graph();
  ASSERT_NE(graph, nullptr);
  const auto call = [](const std::string& arguments) {
    return fmt::format("CALL affected_tests({}) YIELD test_file, depth RETURN test_file, depth",
                       arguments);
  };
  const Texts from_a = {"\"tests/test_a.py\" | 1", "\"tests/test_b.py\" | 2",
                        "\"tests/test_deep.py\" | 2"};
  // max_depth is read leniently: 1.9 is cut to 1, -1 acts as 0, and the text '1' falls back to a
  // default that reaches depth 2 at least. files is stricter, since a text is one path or a
  // bracketed list, but an integer is an error. List items that are not texts, and paths that
  // match nothing, are skipped.
  const Case cases[] = {
      {"the nearest route counts", call("{files: ['src/a.py']}"), from_a},
      {"max_depth 1", call("{files: ['src/a.py'], max_depth: 1}"), {"\"tests/test_a.py\" | 1"}},
      {"max_depth 0", call("{files: ['src/a.py'], max_depth: 0}"), {}},
      {"a negative max_depth counts as 0", call("{files: ['src/a.py'], max_depth: -1}"), {}},
      {"a float max_depth is cut",
       call("{files: ['src/a.py'], max_depth: 1.9}"),
       {"\"tests/test_a.py\" | 1"}},
      {"a text max_depth gives the default", call("{files: ['src/a.py'], max_depth: '1'}"), from_a},
      {"changed files keep depth 0",
       call("{files: ['src/a.py', 'src/b.py']}"),
       {"\"tests/test_a.py\" | 1", "\"tests/test_b.py\" | 1", "\"tests/test_deep.py\" | 2"}},
      {"a changed test is never reported",
       call("{files: ['tests/test_a.py', 'src/a.py']}"),
       {"\"tests/test_b.py\" | 2", "\"tests/test_deep.py\" | 2"}},
      {"one plain path", call("{files: 'src/mid.py'}"), {"\"tests/test_deep.py\" | 1"}},
      {"a bracketed text", call("{files: \"['src/mid.py', 7]\"}"), {"\"tests/test_deep.py\" | 1"}},
      {"an unclosed bracket gives no paths", call("{files: '[src/mid.py'}"), {}},
      {"an empty list", call("{files: []}"), {}},
      {"unknown paths and other items pass",
       call("{files: ['nowhere.py', 3, 'src/mid.py']}"),
       {"\"tests/test_deep.py\" | 1"}},
      {"the later file of a path is the seed",
       call("{files: ['src/dup.py']}"),
       {"\"tests/test_dup_last.py\" | 1"}},
      {"depth alone keeps the order by file",
       "CALL affected_tests({files: ['src/a.py']}) "
       "YIELD depth RETURN depth",
       {"1", "2", "2"}},
      {"aliases",
       "CALL affected_tests({files: ['src/mid.py']}) YIELD test_file AS t RETURN t",
       {"\"tests/test_deep.py\""}},
      {"files missing",
       call("{max_depth: 2}"),
       {"error: CALL affected_tests: missing required parameter 'files'. Use map syntax \u2014 "
        "e.g. CALL affected_tests({files: ['src/foo.py'], max_depth: 5})."}},
      {"files an integer",
       call("{files: 5}"),
       {"error: CALL affected_tests: parameter 'files' must be a list of file paths (got "
        "Int64(5))."}},
  };
  run_cases(*graph, cases);
}

TEST(AffectedTests, ChecksTheYieldAfterAnEmptyFileList) {
  const auto graph = imports_graph();
  ASSERT_NE(graph, nullptr);
  const std::vector<YieldItem> none;
  PropMap params;
  prop_map_set(params, "files", Value::list({}));
  // An empty file list returns before the YIELD columns are looked at, so the empty YIELD list
  // causes no error here. The same call with one path below is refused.
  const auto empty = run_analysis_procedure("affected_tests", *graph, params, none);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  prop_map_set(params, "files", Value::list({text("src/a.py")}));
  EXPECT_EQ(error_text(run_analysis_procedure("affected_tests", *graph, params, none)),
            "CALL affected_tests: must YIELD at least one of 'test_file', 'depth'.");
}

TEST(AffectedTests, WithoutFilesThereAreNoRows) {
  const auto graph = procedure_test::people_graph();
  ASSERT_NE(graph, nullptr);
  // With no file to start from the walk has no seeds, and the result is empty rather than an
  // error.
  EXPECT_EQ(rows_of(*graph, "CALL affected_tests({files: ['Ann']}) YIELD depth RETURN depth"),
            Texts{});
}

// --- rev_diff ---------------------------------------------------------------------------------

std::shared_ptr<DirGraph> revisions_graph() {
  GraphBuilder b;
  // revs and rev_fp are parallel lists: entry i of rev_fp belongs to the revision at entry i of
  // revs. The nodes below differ in which revisions they list and whether the two entries agree.
  const auto revs = [](std::vector<Value> r, std::vector<Value> fp) {
    return Props{{"revs", texts(std::move(r))}, {"rev_fp", texts(std::move(fp))}};
  };
  // Present in both revisions with equal rev_fp entries, so m.f appears in no bucket.
  Props same = revs({text("r1"), text("r2")}, {text("a"), text("a")});
  same.emplace_back("file_path", text("m.py"));
  b.node("Function", text("m.f"), same, text("f"));
  // The entry goes from a to b, which makes m.g changed. It is also the one node with both
  // file_path and line_number, so its rows show "m.py" and 7 where the others show NULL.
  Props changed = revs({text("r1"), text("r2")}, {text("a"), text("b")});
  changed.emplace_back("file_path", text("m.py"));
  changed.emplace_back("line_number", Value::int64(7));
  b.node("Function", text("m.g"), changed, text("g"));
  // m.C exists in r2 alone and m.h in r1 alone. Going from r1 to r2 they are added and removed;
  // going the other way they swap buckets.
  b.node("Class", text("m.C"), revs({text("r2")}, {text("c")}), text("C"));
  b.node("Function", text("m.h"), revs({text("r1")}, {text("h")}), text("h"));
  // The integer 7 in revs is not a revision name and does not appear among the available revs in
  // the messages. The integer id and title come out as the texts "42" and "4".
  b.node("Function", Value::int64(42),
         revs({Value::int64(7), text("r1"), text("r2")}, {text("z"), text("x"), text("y")}),
         Value::int64(4));
  // Has two revisions but a single rev_fp entry, so r2 has nothing to compare with r1, and the
  // node is not reported as changed.
  b.node("Function", text("m.short"), revs({text("r1"), text("r2")}, {text("s")}), text("s"));
  // revs is a text here instead of a list, so a call scoped to File fails as if the graph had no
  // revisions.
  b.node("File", text("m.py"), {{"revs", text("r1")}});
  // Puts r10 among the available revs without adding a row to any r1 to r2 diff. It also pins
  // their order as text order: r1, r10, r2.
  b.node("Module", text("m"), revs({text("r10")}, {text("m")}), text("m"));
  return b.open();
}

TEST(RevDiff, ClassifiesEntitiesBetweenTwoRevisions) {
  const auto graph = revisions_graph();
  ASSERT_NE(graph, nullptr);
  // qualified_name shows the node's id and name its title, so the two columns can be checked apart
  // from each other.
  const auto call = [](const std::string& arguments) {
    return fmt::format(
        "CALL rev_diff({}) YIELD bucket, type, qualified_name, name, file, line "
        "RETURN bucket, type, qualified_name, name, file, line",
        arguments);
  };
  const std::string no_revs =
      "error: CALL rev_diff: this graph has no `revs` property \u2014 it is not a multi-rev "
      "graph. Build one with a multi-rev code-graph builder (codegraph: build --revs v1,v2).";
  // node_type limits the candidates before the revisions are checked: with Class alone the
  // available revs shrink to [r2], and r1 becomes unknown. A repeated type is scanned again, so
  // m.C comes twice, while the 3 in the list is ignored. An empty list means the whole graph, but
  // an unknown type means no candidates and hence the error about revs.
  const Case cases[] = {
      {"forward",
       call("{from: 'r1', to: 'r2'}"),
       {"\"added\" | \"Class\" | \"m.C\" | \"C\" | NULL | NULL",
        "\"changed\" | \"Function\" | \"42\" | \"4\" | NULL | NULL",
        "\"changed\" | \"Function\" | \"m.g\" | \"g\" | \"m.py\" | 7",
        "\"removed\" | \"Function\" | \"m.h\" | \"h\" | NULL | NULL"}},
      {"backward",
       call("{from: 'r2', to: 'r1'}"),
       {"\"added\" | \"Function\" | \"m.h\" | \"h\" | NULL | NULL",
        "\"changed\" | \"Function\" | \"42\" | \"4\" | NULL | NULL",
        "\"changed\" | \"Function\" | \"m.g\" | \"g\" | \"m.py\" | 7",
        "\"removed\" | \"Class\" | \"m.C\" | \"C\" | NULL | NULL"}},
      {"a revision against itself", call("{from: 'r1', to: 'r1'}"), {}},
      {"one type",
       call("{from: 'r1', to: 'r2', node_type: 'Function'}"),
       {"\"changed\" | \"Function\" | \"42\" | \"4\" | NULL | NULL",
        "\"changed\" | \"Function\" | \"m.g\" | \"g\" | \"m.py\" | 7",
        "\"removed\" | \"Function\" | \"m.h\" | \"h\" | NULL | NULL"}},
      {"a type listed twice adds its nodes twice",
       "CALL rev_diff({from: 'r1', to: 'r2', node_type: ['Class', 3, 'Class', 'Function']}) "
       "YIELD bucket, qualified_name RETURN bucket, qualified_name",
       {"\"added\" | \"m.C\"", "\"added\" | \"m.C\"", "\"changed\" | \"42\"",
        "\"changed\" | \"m.g\"", "\"removed\" | \"m.h\""}},
      {"a scope whose revisions lack from",
       call("{from: 'r1', to: 'r2', node_type: 'Class'}"),
       {"error: CALL rev_diff: revision \"r1\" is not present in this graph. Available revs: "
        "[r2]."}},
      {"an empty type list scans the graph",
       "CALL rev_diff({from: 'r1', to: 'r2', node_type: []}) YIELD qualified_name "
       "RETURN qualified_name",
       {"\"m.C\"", "\"42\"", "\"m.g\"", "\"m.h\""}},
      {"an alias, counted",
       "CALL rev_diff({from: 'r1', to: 'r2'}) YIELD bucket AS b "
       "RETURN count(*)",
       {"4"}},
      {"an unknown type has no candidates",
       call("{from: 'r1', to: 'r2', node_type: 'Nope'}"),
       {no_revs}},
      {"a type without revs", call("{from: 'r1', to: 'r2', node_type: 'File'}"), {no_revs}},
      {"an unknown to",
       call("{from: 'r1', to: 'r3'}"),
       {"error: CALL rev_diff: revision \"r3\" is not present in this graph. Available revs: "
        "[r1, r10, r2]."}},
      {"from is tested first",
       call("{from: 'r\"0', to: 'r3'}"),
       {"error: CALL rev_diff: revision \"r\\\"0\" is not present in this graph. Available revs: "
        "[r1, r10, r2]."}},
      {"from missing",
       call("{to: 'r2'}"),
       {"error: CALL rev_diff: missing required parameter 'from'. Use map syntax \u2014 e.g. CALL "
        "rev_diff({from: 'v1', to: 'v2'})."}},
      {"to missing",
       call("{from: 'r1'}"),
       {"error: CALL rev_diff: missing required parameter 'to'. Use map syntax \u2014 e.g. CALL "
        "rev_diff({from: 'v1', to: 'v2'})."}},
      {"from an integer",
       call("{from: 1, to: 'r2'}"),
       {"error: CALL rev_diff: parameter 'from' must be a string, got Int64(1)"}},
  };
  run_cases(*graph, cases);
}

TEST(RevDiff, AGraphWithoutRevisionsSaysHowToBuildOne) {
  const auto graph = procedure_test::people_graph();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(rows_of(*graph, "CALL rev_diff({from: 'r1', to: 'r2'}) YIELD bucket RETURN bucket"),
            Texts{"error: CALL rev_diff: this graph has no `revs` property \u2014 it is not a "
                  "multi-rev graph. Build one with a multi-rev code-graph builder (codegraph: "
                  "build --revs v1,v2)."});
}

// --- refresh_stats ----------------------------------------------------------------------------

std::shared_ptr<DirGraph> typed_edges_graph() {
  // The types a and B and the edge types rel and REL differ in letter case on purpose: in byte
  // order B comes before a, whereas an order that ignores case would put a first.
  GraphBuilder b;
  const auto a1 = b.node("a", Value::int64(1));
  const auto a2 = b.node("a", Value::int64(2));
  const auto big_b = b.node("B", Value::int64(3));
  const auto c = b.node("C", Value::int64(4));
  b.edge(a1, c, "rel");
  b.edge(big_b, c, "REL");
  b.edge(a1, big_b, "rel");
  b.edge(a2, c, "rel");
  return b.open();
}

TEST(RefreshStats, RebuildsTheTypeConnectivity) {
  const auto graph = typed_edges_graph();
  ASSERT_NE(graph, nullptr);
  // A stale connectivity and stale edge counts, as a loader might have installed them.
  install_type_connectivity(*graph, {ConnectivityTriple{"a", "rel", "C", 99}});
  // The count 99 matches neither the two a to C edges nor the three rel edges, so a stale value
  // cannot pass for a fresh one.
  install_edge_type_counts(*graph, {{"rel", 99}});
  const Case cases[] = {
      {"sorted by bytes, fresh counts",
       "CALL refresh_stats() YIELD src_type, edge_type, tgt_type, count "
       "RETURN src_type, edge_type, tgt_type, count",
       {"\"B\" | \"REL\" | \"C\" | 1", "\"a\" | \"rel\" | \"B\" | 1",
        "\"a\" | \"rel\" | \"C\" | 2"}},
      {"count alone keeps the order",
       "CALL refresh_stats() YIELD count RETURN count",
       {"1", "1", "2"}},
  };
  // Must run before the cache checks below, because it is these calls that replace the
  // connectivity and drop the edge type counts.
  run_cases(*graph, cases);
  EXPECT_FALSE(has_edge_type_counts(*graph));
  const auto cached = cached_type_connectivity(*graph);
  ASSERT_TRUE(cached.has_value());
  // The single installed triple has given way to the three that the edges form: B REL C, a rel B
  // and a rel C.
  EXPECT_EQ(cached->size(), 3u);
  // The planner's next use rebuilds the counts from the edges.
  const auto counts = edge_type_counts(*graph);
  ASSERT_TRUE(counts.has_value());
  // a1 to c, a1 to big_b and a2 to c make three. The REL edge is counted under its own key.
  EXPECT_EQ((*counts)->at("rel"), 3u);
}

TEST(RefreshStats, WithoutColumnsLeavesBothCachesAlone) {
  const auto graph = typed_edges_graph();
  ASSERT_NE(graph, nullptr);
  install_type_connectivity(*graph, {ConnectivityTriple{"a", "rel", "C", 99}});
  install_edge_type_counts(*graph, {{"rel", 99}});
  const std::vector<YieldItem> none;
  // The refusal has to come before any rebuilding; the rest of the test checks that both installed
  // caches still hold their 99.
  EXPECT_EQ(error_text(run_analysis_procedure("refresh_stats", *graph, {}, none)),
            "CALL refresh_stats: must YIELD at least one of 'src_type', 'edge_type', 'tgt_type', "
            "'count'.");
  // Tested before edge_type_counts is called, since that call would build missing counts and so
  // hide a dropped cache.
  ASSERT_TRUE(has_edge_type_counts(*graph));
  const auto counts = edge_type_counts(*graph);
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ((*counts)->at("rel"), 99u);
  const auto cached = cached_type_connectivity(*graph);
  ASSERT_TRUE(cached.has_value());
  ASSERT_EQ(cached->size(), 1u);
  EXPECT_EQ(cached->front().count, 99u);
}

TEST(RefreshStats, AGraphWithoutEdgesHasNoRows) {
  GraphBuilder b;
  b.node("a", Value::int64(1));
  const auto graph = b.open();
  ASSERT_NE(graph, nullptr);
  // A node without edges forms no triple, so there is no row, not even one with a count of 0.
  EXPECT_EQ(rows_of(*graph, "CALL refresh_stats() YIELD count RETURN count"), Texts{});
}

}  // namespace
}  // namespace analysis_procedures_tests
}  // namespace tarnel::engine::cypher

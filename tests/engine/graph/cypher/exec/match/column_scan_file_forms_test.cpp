// Filtered scans over graphs written as a container file and as a directory whose typed columns
// are read in place (texts with gaps, empty and non-ASCII texts, names that fall back to the
// title, integers with gaps, one property of different kinds in two types): each query's rows
// equal those of the general plan (the WHERE kept out of the pattern, no fused aggregate) on both
// forms, sequentially and in parallel.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/cypher/exec/match/node_row_condition.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/match/regex_prefix_queries.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::engine::cypher {
namespace column_scan_file_forms_tests {
namespace {

// Items are nodes 0 to 21,999 and the Others 22,000 to 22,039 in both forms, so node indexes can
// be compared between them.
constexpr std::size_t kItems = 22'000;
constexpr std::size_t kOthers = 40;

// An unset field is a real gap in both forms. An unset name reads as the title; an unset section
// or size has no such fallback.
struct Item {
  std::optional<std::string> section;
  std::optional<std::string> name;
  std::optional<std::int64_t> size;
  std::string title;
};

// Both forms are written from this one list, and the expected counts are taken from it as well.
// For i = 18 it gives section "s0", name "p18-x0", size 626 and title "t8".
std::vector<Item> items() {
  std::vector<Item> out;
  for (std::size_t i = 0; i < kItems; ++i) {
    Item item;
    item.title = "t" + std::to_string(i % 10);
    if (i % 11 != 0) item.section = i % 13 == 1 ? std::string() : "s" + std::to_string(i % 9);
    // This test comes first, so i = 85 has no name although 5 divides it too. In all, 1,295 Items
    // are left without one.
    if (i % 17 == 0) {
      // No name: the name reads as the title.
    } else if (i % 5 == 0) {
      item.name = "p\xC3\xBC-" + std::to_string(i % 4);
    } else if (i % 7 == 0) {
      item.name = "\xE6\x97\xA5\xE6\x9C\xAC-" + std::to_string(i % 3);
    } else {
      item.name = (i % 2 == 0 ? "p" : "q") + std::to_string(i % 23) + "-x" + std::to_string(i % 3);
    }
    // The product wraps at 5000, so sizes run from -40 to 4959 and repeat every 5,000 items, apart
    // from the gaps.
    if (i % 7 != 3) item.size = static_cast<std::int64_t>((i * 37) % 5000) - 40;
    out.push_back(std::move(item));
  }
  return out;
}

// The code of an Item is an integer, an Other's a text.
std::int64_t item_code(std::size_t i) { return static_cast<std::int64_t>(i % 30); }
// Forty Others cycle through "0o" to "14o", so a code such as "3o" belongs to three of them (3, 18
// and 33).
std::string other_code(std::size_t i) { return std::to_string(i % 15) + "o"; }

// Writes the items as a container in memory and opens it. Returns null when opening fails, which
// the caller has to test before use.
std::shared_ptr<DirGraph> open_container_form(const std::vector<Item>& all) {
  fixtures::ContainerDescription g;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<std::pair<std::string, Value>> props;
    // A gap is written by leaving the property out of the node, not by storing a null.
    if (all[i].section) props.emplace_back("section", Value::string(*all[i].section));
    if (all[i].name) props.emplace_back("name", Value::string(*all[i].name));
    if (all[i].size) props.emplace_back("size", Value::int64(*all[i].size));
    props.emplace_back("code", Value::int64(item_code(i)));
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i)),
                                              Value::string(all[i].title), "Item",
                                              std::move(props)});
  }
  for (std::size_t i = 0; i < kOthers; ++i) {
    // The ids start again at 0 for this type, so an id identifies a node only together with its
    // type.
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i)),
                                              Value::string("o"),
                                              "Other",
                                              {{"code", Value::string(other_code(i))}}});
  }
  auto opened = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // A fatal assertion needs a function that returns void, so the failure is only recorded here and
  // null is returned.
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

// Writes the same graph as a directory under `dir`. The columns are read in place from there, so
// the directory has to outlive the graph; the tests declare it first for that reason.
std::shared_ptr<DirGraph> open_directory_form(const std::vector<Item>& all,
                                              const fixtures::FixtureDir& dir) {
  fixtures::DirGraphFixture d;
  // The same order as in the container form, Items and then Others, which gives each node the same
  // index in both.
  for (std::size_t i = 0; i < all.size(); ++i) d.nodes.push_back({"Item"});
  for (std::size_t i = 0; i < kOthers; ++i) d.nodes.push_back({"Other"});
  d.rows_per_type = true;
  d.sorted_by_type = true;
  d.raw_type_indices = true;
  // These are the names of all the properties given to the column builder below.
  d.extra_names = {"section", "name", "size", "code"};
  std::vector<std::optional<std::int64_t>> ids, sizes, codes;
  std::vector<std::optional<std::string>> titles, sections, names;
  // Each list gets one entry per item, unset where the value is missing. Skipping a gap would
  // shift the later rows onto the wrong items.
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.push_back(static_cast<std::int64_t>(i));
    titles.push_back(all[i].title);
    sections.push_back(all[i].section);
    names.push_back(all[i].name);
    sizes.push_back(all[i].size);
    codes.push_back(item_code(i));
  }
  std::vector<std::optional<std::int64_t>> other_ids;
  std::vector<std::optional<std::string>> other_titles, other_codes;
  for (std::size_t i = 0; i < kOthers; ++i) {
    other_ids.push_back(static_cast<std::int64_t>(i));
    other_titles.push_back(std::string("o"));
    other_codes.push_back(other_code(i));
  }
  fixtures::SegmentBuilder columns;
  // The row count has to equal the length of the lists that follow. The property "code" is an
  // integer column here and a text column for Other, which gives the queries over all nodes two
  // kinds to handle.
  columns.type("Item", static_cast<std::uint32_t>(all.size()))
      .int_ids(ids)
      .titles(titles)
      .string_property("section", sections)
      .string_property("name", names)
      .int_property("size", sizes)
      .int_property("code", codes);
  columns.type("Other", static_cast<std::uint32_t>(kOthers))
      .int_ids(other_ids)
      .titles(other_titles)
      .string_property("code", other_codes);
  // The column data and its metadata have to come from the same builder, since the metadata
  // describes that data.
  d.extra_files["columns.bin"] = columns.file();
  d.extra_files["columns_meta.bin.zst"] = fixtures::columns_meta_bin_zst(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", d);
  auto opened = open_graph_path(root.string(), LoadOptions{});
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

// Each query has to return at least one row; a count does so even for a type that has no nodes, as
// with Missing. A query that can return several rows has an ORDER BY, because the rows are
// compared in order.
const char* const kQueries[] = {
    "MATCH (n:Item) WHERE n.name STARTS WITH 'p' RETURN count(n) AS c",
    "MATCH (n:Item) WHERE n.name STARTS WITH 'p\xC3\xBC' RETURN n.name AS m, count(*) AS c "
    "ORDER BY m",
    "MATCH (n:Item) WHERE n.name CONTAINS '\xE6\x9C\xAC' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.section = 's3' RETURN n.name AS m, n.size AS z ORDER BY m, z LIMIT 7",
    "MATCH (n:Item) WHERE n.section = '' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name ENDS WITH '-x1' AND n.section STARTS WITH 's' RETURN count(*) "
    "AS c",
    // Names that are missing read as the title.
    "MATCH (n:Item) WHERE n.name STARTS WITH '' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name = 't7' RETURN n.id AS i ORDER BY i LIMIT 20",
    "MATCH (n:Item) WHERE n.name STARTS WITH 't' RETURN n.name AS m, count(*) AS c ORDER BY m",
    // A text test with an integer test, and a property of different kinds in two types.
    "MATCH (n:Item) WHERE n.size > 100 AND n.name STARTS WITH 'q1' RETURN count(*) AS c",
    "MATCH (n) WHERE n.code STARTS WITH '1' RETURN n.code AS code, count(*) AS c ORDER BY code",
    "MATCH (n) WHERE n.code = '3o' RETURN labels(n) AS l, count(*) AS c",
    "MATCH (n:Other) WHERE n.code ENDS WITH 'o' RETURN count(*) AS c",
    "MATCH (n:Missing) WHERE n.name STARTS WITH 'p' RETURN count(*) AS c",
    "MATCH (n:Item {section: 's4'}) WHERE n.name STARTS WITH 'q' RETURN count(*) AS c",
    // OR, AND and NOT over texts and integers; an ordered window over a text column.
    "MATCH (n:Item) WHERE (n.section = 's1' OR n.section = 's2' OR n.size > 4000) AND NOT "
    "n.section = 's2' RETURN count(n) AS c",
    "MATCH (n:Item) WHERE NOT (n.name STARTS WITH 'p' OR n.size < 10) RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.size > 0 RETURN n.name AS m ORDER BY m SKIP 50 LIMIT 5",
    "MATCH (n:Item) WHERE n.section IS NULL OR 1000 < n.size RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.section IS NOT NULL XOR n.size <= 30 RETURN count(*) AS c",
    "MATCH (n:Item) WHERE NOT (n.section <> 's5' AND n.size <> 100) RETURN n.section AS s, "
    "count(*) AS c ORDER BY s",
    "MATCH (n:Item) WHERE n.section IN ['s1', 's7', ''] AND n.name >= 'q' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name = 't3' OR n.name ENDS WITH '-2' RETURN n.name AS m, count(*) "
    "AS c ORDER BY m",
    "MATCH (n) WHERE n.code = 4 OR n.code = '4o' RETURN labels(n) AS l, count(*) AS c ORDER BY l",
    "MATCH (n:Item) WHERE n.size = 7 OR n.nothing = 'x' OR n.nothing IS NOT NULL RETURN count(*) "
    "AS c",
    "MATCH (n:Item) WHERE n.size < 500 AND n.section STARTS WITH 's' RETURN n.section AS s, "
    "count(*) AS c, sum(n.size) AS z ORDER BY s",
    "MATCH (n:Item) WHERE n.name STARTS WITH 'q2' RETURN n.name AS m ORDER BY m DESC LIMIT 3",
};

// The rows as texts; `general` keeps the WHERE out of the pattern and the aggregate unfused.
std::vector<std::string> rows_of(const DirGraph& graph, const char* text, bool general,
                                 bool parallel) {
  // The set names the optimizer passes to leave out; null leaves them all in.
  return run_test::read_row_texts(graph, text, general ? &run_test::general_scan_passes() : nullptr,
                                  parallel);
}

TEST(ColumnScanFileForms, RowsEqualTheGeneralPlanOnBothForms) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  std::vector<const char*> queries(std::begin(kQueries), std::end(kQueries));
  queries.insert(queries.end(), std::begin(regex_prefix_queries::kQueries),
                 std::end(regex_prefix_queries::kQueries));
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    // The container's general plan, run sequentially, is the reference. The directory has to give
    // the same rows under that plan before the filtered scans are compared.
    const std::vector<std::string> expected = rows_of(*container, text, true, false);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rows_of(*directory, text, true, false), expected);
    for (const bool parallel : {false, true}) {
      SCOPED_TRACE(parallel ? "parallel" : "sequential");
      EXPECT_EQ(rows_of(*container, text, false, parallel), expected);
      EXPECT_EQ(rows_of(*directory, text, false, parallel), expected);
    }
  }
}

// Conditions left in the WHERE after the pattern (a second test of a property the pattern already
// tests stays there): decided on the node's row where they compile, else by the evaluator.
const char* const kLeftConditions[] = {
    "n.name ENDS WITH '-x1' AND n.name CONTAINS 'q1'",
    "n.section STARTS WITH 's' AND n.section ENDS WITH '3'",
    "n.name CONTAINS '-' AND (n.size > 100 OR n.section IS NULL)",
    "n.section CONTAINS 's' AND NOT n.section = 's2' AND n.size <= 2000",
    "n.name STARTS WITH 't' AND n.name ENDS WITH '7'",
    "n.name CONTAINS 'p' AND n.section = ''",
    "n.name CONTAINS '\xE6\x9C\xAC' AND n.name ENDS WITH '-2'",
    "n.section >= 's4' AND n.section <> 's4' XOR n.size < 0",
    "n.code = 4 AND n.code < 10",
    "n.name ENDS WITH '-x0' AND toUpper(n.name) CONTAINS 'Q'",
    "n.code STARTS WITH '1' AND n.code ENDS WITH 'o'",
};

// The conditions of `kLeftConditions` that compile to a row program on Item's store (the first
// ones); a condition that reads the name reads it first.
constexpr std::size_t kCompiledConditions = 9;

// The WHERE after a plain WITH: the evaluator decides every row.
std::vector<std::string> rows_after_with(const DirGraph& graph, const std::string& match,
                                         const std::string& condition, const std::string& tail,
                                         bool parallel) {
  // Built once and kept for the whole run. The lambda extends a copy, so the shared set of general
  // passes stays as it is for the other callers.
  static const NameSet disabled = [] {
    NameSet out = run_test::general_scan_passes();
    // With this pass left in, the WITH could be folded away and the WHERE would reach the pattern
    // again, so the reference would come from the code under test.
    out.insert("fold_pass_through_with");
    return out;
  }();
  return run_test::read_row_texts(graph, match + " WITH n WHERE " + condition + " " + tail,
                                  &disabled, parallel);
}

TEST(ColumnScanFileForms, ConditionsLeftAfterThePatternKeepTheEvaluatorsRows) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  // Ids repeat between the two types, so the label comes before the id in the order; together they
  // give each row a definite place.
  const std::string tail = "RETURN n.name AS m, n.id AS i, labels(n) AS l ORDER BY l, i";
  for (const char* condition : kLeftConditions) {
    // The second form also covers the Others, whose code is a text and which lack the other
    // properties.
    for (const char* match : {"MATCH (n:Item)", "MATCH (n)"}) {
      const std::string text = std::string(match) + " WHERE " + condition + " " + tail;
      SCOPED_TRACE(text);
      // The reference comes from the plan in which the WITH separates the WHERE from the pattern.
      const std::vector<std::string> expected =
          rows_after_with(*container, match, condition, tail, false);
      EXPECT_EQ(rows_after_with(*directory, match, condition, tail, false), expected);
      for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        // With all passes on, the optimizer may move part of the condition into the pattern and
        // leave the rest in the WHERE, which is the split this test is about.
        EXPECT_EQ(run_test::read_row_texts(*container, text, nullptr, parallel), expected);
        EXPECT_EQ(run_test::read_row_texts(*directory, text, nullptr, parallel), expected);
        // The general plan keeps the whole WHERE after the pattern, so here the full condition is
        // decided there.
        EXPECT_EQ(rows_of(*container, text.c_str(), true, parallel), expected);
        EXPECT_EQ(rows_of(*directory, text.c_str(), true, parallel), expected);
      }
    }
  }
}

// Where the condition compiles, every Item whose cells it reads is decided on its row, on both
// forms; a missing name (read as the title) is left to the evaluator, and so are the conditions
// that do not compile.
TEST(ColumnScanFileForms, ConditionsLeftAfterThePatternAreDecidedOnTheRows) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  for (std::size_t c = 0; c < std::size(kLeftConditions); ++c) {
    const std::string text =
        std::string("MATCH (n:Item) WHERE ") + kLeftConditions[c] + " RETURN n";
    SCOPED_TRACE(text);
    const CypherQuery query = run_test::parse(text);
    // The query is parsed but not optimized, so MATCH, WHERE and RETURN are still three clauses
    // and the WHERE holds the whole condition. Pattern and condition are references into the
    // query, which has to stay alive while they are used.
    ASSERT_EQ(query.clauses.size(), 3u);
    const Pattern& pattern = query.clauses[0].as<Clause::Match>()->clause.patterns.front();
    const Predicate& condition = query.clauses[1].as<Clause::Where>()->clause.predicate;
    // A condition that reads the name can be decided for the 20,705 Items that have one; the other
    // 1,295 are left over. The name has to be read first: with the section first, a false result
    // could settle an AND without reading the missing name.
    const bool reads_name = std::string(kLeftConditions[c]).find("n.name") != std::string::npos;
    for (const DirGraph* graph : {container.get(), directory.get()}) {
      // One decider serves all rows of a graph, so the loop also checks that nothing carries over
      // from one row to the next.
      NodeRowCondition decider(*graph, pattern, condition);
      std::size_t decided = 0;
      std::size_t expected = 0;
      for (std::uint32_t i = 0; i < kItems; ++i) {
        PatternMatch match;
        match.bindings.push_back(MatchBinding{"n", BoundNodeRef{i}});
        // This counts rows that got an answer, not rows that match: "n.code = 4 AND n.code < 10"
        // is decided for all 22,000 Items, though few have that code.
        if (decider.decide(match)) ++decided;
        if (!reads_name || all[i].name) ++expected;
      }
      // The last two conditions, one with a function call and one with text tests on the integer
      // code, have to leave every row undecided.
      EXPECT_EQ(decided, c < kCompiledConditions ? expected : 0);
    }
  }
}

// Counts that are known from the data: the tests above cannot all agree on a wrong answer.
TEST(ColumnScanFileForms, CountsMatchTheData) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(directory);
  std::size_t prefixed = 0;
  std::size_t untitled_t7 = 0;
  std::size_t q_ones = 0;  // whole matches of q1*-x[01]
  // Only the directory is checked against these counts; the tests above tie the container's
  // answers to the directory's.
  for (const Item& item : all) {
    const std::string& name = item.name ? *item.name : item.title;
    if (name.starts_with("p")) ++prefixed;
    // No generated name is "t7", so this counts Items that read their title: those at 17, 187 and
    // so on in steps of 170, which makes 130.
    if (name == "t7") ++untitled_t7;
    // Finds the end of the run of ones after the "q"; 0 marks a name that does not start with "q".
    const std::size_t ones = name.starts_with("q") ? name.find_first_not_of('1', 1) : 0;
    // The rest has to equal the suffix exactly, because the regex must match the whole name:
    // "q11-x0" counts, while "q12-x0" leaves "2-x0" and does not.
    if (ones != 0 && ones != std::string::npos &&
        (name.substr(ones) == "-x0" || name.substr(ones) == "-x1")) {
      ++q_ones;
    }
  }
  // Without such a name, a regex scan that found nothing would pass.
  ASSERT_GT(q_ones, 0u);
  EXPECT_EQ(rows_of(*directory, "MATCH (n:Item) WHERE n.name STARTS WITH 'p' RETURN count(n)",
                    false, false),
            std::vector<std::string>{"Int64(" + std::to_string(prefixed) + ") "});
  EXPECT_EQ(rows_of(*directory, "MATCH (n:Item) WHERE n.name = 't7' RETURN count(n)", false, false),
            std::vector<std::string>{"Int64(" + std::to_string(untitled_t7) + ") "});
  EXPECT_EQ(rows_of(*directory, "MATCH (n:Item) WHERE n.name =~ 'q1*-x[01]' RETURN count(n)", false,
                    false),
            std::vector<std::string>{"Int64(" + std::to_string(q_ones) + ") "});
}

// The node scan alone (no WHERE after it to drop a wrong candidate): the nodes kept on the
// directory equal those kept on the container, and for a prefix those the data says.
TEST(ColumnScanFileForms, NodeScansKeepTheSameNodesOnBothForms) {
  using C = PropertyCondition;
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  // All nodes in ascending order, followed by one index that no node has and that the scan must
  // drop.
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < kItems + kOthers; ++i) candidates.push_back(i);
  candidates.push_back(static_cast<std::uint32_t>(kItems + kOthers + 5));  // no such node
  // The size bound 4959 is the largest size there is, so it tests the edge of the range: Items
  // 2027, 7027 and 12027 have it, while 17027 would but has no size. The first case is used again
  // at the end of the test.
  const std::vector<PropertyConditions> cases{
      {{"name", C::StartsWith{"p\xC3\xBC"}}},
      {{"name", C::StartsWith{"t"}}},
      {{"name", C::Equals{Value::string("t7")}}},
      {{"name", C::Contains{"\xE6\x9C\xAC"}}},
      {{"name", C::EndsWith{"-x2"}}, {"section", C::Equals{Value::string("s5")}}},
      {{"section", C::Equals{Value::string("")}}},
      {{"section", C::StartsWith{""}}},
      {{"code", C::StartsWith{"1"}}},
      {{"size", C::GreaterThan{Value::int64(4000)}}, {"section", C::StartsWith{"s1"}}},
      {{"size", C::LessOrEqual{Value::int64(-1)}}},
      {{"size", C::GreaterOrEqual{Value::int64(4959)}}},
      {{"size", C::LessThan{Value::int64(3)}}, {"name", C::StartsWith{"q"}}},
      {{"code", C::GreaterOrEqual{Value::int64(28)}}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    ScanContext on_container;
    on_container.graph = container.get();
    ScanContext on_directory;
    on_directory.graph = directory.get();
    const auto expected = parallel_node_scan(on_container, candidates, &cases[c], {});
    ASSERT_TRUE(expected.has_value());
    // Each case has to keep some nodes, so that equal results are not just two empty ones.
    EXPECT_FALSE(expected->empty());
    EXPECT_EQ(parallel_node_scan(on_directory, candidates, &cases[c], {}), expected);
  }
  std::vector<std::uint32_t> prefixed;
  for (std::uint32_t i = 0; i < kItems; ++i) {
    // Testing the name alone is enough, since the titles all start with "t" and cannot have this
    // prefix. Item 0 is left out although 5 divides it, because it has no name.
    if (all[i].name && all[i].name->starts_with("p\xC3\xBC")) prefixed.push_back(i);
  }
  ScanContext on_directory;
  on_directory.graph = directory.get();
  // Equality between the forms would not reveal an error they share, so this list is taken from
  // the items.
  EXPECT_EQ(parallel_node_scan(on_directory, candidates, &cases[0], {}), prefixed);
}

}  // namespace
}  // namespace column_scan_file_forms_tests
}  // namespace tarnel::engine::cypher

// The fused node-scan aggregate over graphs written as a container file and as a directory with
// typed columns (texts with gaps, integers with gaps): grouping by texts read in place, by
// integers, split pieces and missing keys, counting them with and without DISTINCT, CASE keys of
// literals and computing WITHs written into the RETURN give the rows of the unfused plan, and
// both file forms give the same rows.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/scan_group_columns.h"
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_node_key.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::engine::cypher {
namespace scan_aggregate_file_forms_tests {
namespace {

constexpr std::size_t kItems = 21'000;

struct Item {
  std::optional<std::string> section;
  std::optional<std::string> name;
  std::optional<std::int64_t> size;
};

// Sections with gaps and an empty text, names sharing stems, sizes with gaps.
std::vector<Item> items() {
  std::vector<Item> out;
  for (std::size_t i = 0; i < kItems; ++i) {
    Item item;
    if (i % 11 != 0) item.section = i % 13 == 1 ? std::string() : "s" + std::to_string(i % 9);
    if (i % 17 != 0) item.name = "n" + std::to_string(i % 23) + "-x" + std::to_string(i % 3);
    if (i % 7 != 0) item.size = static_cast<std::int64_t>((i * 37) % 5000) - 40;
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<std::optional<std::string>> texts(const std::vector<Item>& all,
                                              std::optional<std::string> Item::*field) {
  std::vector<std::optional<std::string>> out;
  for (const Item& item : all) out.push_back(item.*field);
  return out;
}

std::shared_ptr<DirGraph> open_container_form(const std::vector<Item>& all) {
  fixtures::ContainerDescription g;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<std::pair<std::string, Value>> props;
    if (all[i].section) props.emplace_back("section", Value::string(*all[i].section));
    if (all[i].name) props.emplace_back("name", Value::string(*all[i].name));
    if (all[i].size) props.emplace_back("size", Value::int64(*all[i].size));
    const auto id = static_cast<std::int64_t>(i);
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(id), Value::string(std::to_string(i)),
                                              "Item", std::move(props)});
  }
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(0), Value::string("o"), "Other", {}});
  auto opened = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

std::shared_ptr<DirGraph> open_directory_form(const std::vector<Item>& all,
                                              const fixtures::FixtureDir& dir) {
  fixtures::DirGraphFixture d;
  for (std::size_t i = 0; i < all.size(); ++i) d.nodes.push_back({"Item"});
  d.nodes.push_back({"Other"});
  d.rows_per_type = true;
  d.sorted_by_type = true;
  d.raw_type_indices = true;
  d.extra_names = {"section", "name", "size"};
  std::vector<std::optional<std::int64_t>> ids, sizes;
  std::vector<std::optional<std::string>> titles;
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.push_back(static_cast<std::int64_t>(i));
    titles.push_back(std::to_string(i));
    sizes.push_back(all[i].size);
  }
  fixtures::SegmentBuilder columns;
  columns.type("Item", static_cast<std::uint32_t>(all.size()))
      .int_ids(ids)
      .titles(titles)
      .string_property("section", texts(all, &Item::section))
      .string_property("name", texts(all, &Item::name))
      .int_property("size", sizes);
  columns.type("Other", 1).int_ids({0}).titles({std::string("o")});
  d.extra_files["columns.bin"] = columns.file();
  d.extra_files["columns_meta.bin.zst"] = fixtures::columns_meta_bin_zst(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", d);
  auto opened = open_graph_path(root.string(), LoadOptions{});
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

const char* const kQueries[] = {
    "MATCH (n:Item) RETURN n.section AS section, count(*) AS c, count(n.name) AS named, "
    "count(DISTINCT n.name) AS names, avg(n.size) AS mean, min(n.name) AS lo ORDER BY section",
    "MATCH (n:Item) RETURN count(DISTINCT n.section) AS sections, count(n.section) AS present",
    "MATCH (n:Item) RETURN n.section AS s, n.name AS m, count(*) AS c ORDER BY c DESC, s, m "
    "LIMIT 7",
    "MATCH (n:Item) WHERE n.size > 100 RETURN CASE WHEN n.size >= 3000 THEN 'large' WHEN n.size "
    ">= 1000 THEN 'medium' ELSE 'small' END AS bucket, count(*) AS c, sum(n.size) AS s ORDER BY "
    "bucket",
    "MATCH (n:Item) RETURN CASE WHEN n.size < 0 THEN 0 WHEN n.size < 100 THEN 0 WHEN n.size < "
    "2000 THEN 1 END AS band, count(*) AS c ORDER BY band",
    "MATCH (n:Item) WITH CASE WHEN n.size < 100 THEN 0 WHEN n.size < 1000 THEN 1 ELSE 2 END AS "
    "band, n.section AS section RETURN band, count(DISTINCT section) AS sections, count(*) AS "
    "packages ORDER BY band",
    "MATCH (n:Item) WITH split(n.name, '-')[0] AS stem, n.size AS size RETURN stem, max(size) AS "
    "mx ORDER BY mx DESC, stem LIMIT 4",
    "MATCH (n:Item) WHERE n.size > 1000 WITH n.section AS s, n.name AS m RETURN s, count(DISTINCT "
    "m) AS d ORDER BY s",
    "MATCH (n:Item) WITH n.section AS s, avg(n.size) AS a, count(*) AS c WHERE c > 50 RETURN s, "
    "a, c ORDER BY c DESC, s",
    // ORDER BY ... LIMIT over many groups: ties kept in group order, Null keys, a limit past the
    // groups.
    "MATCH (n:Item) RETURN n.name AS m, count(*) AS c ORDER BY c DESC, m LIMIT 5",
    "MATCH (n:Item) RETURN split(n.name, '-')[0] AS stem, count(*) AS c ORDER BY c DESC LIMIT 3",
    "MATCH (n:Item) RETURN n.section AS s, min(n.size) AS lo ORDER BY s DESC LIMIT 4",
    "MATCH (n:Item) RETURN n.size % 50 AS r, count(*) AS c ORDER BY c, r DESC LIMIT 100",
    "MATCH (n:Other) RETURN n.section AS s, count(DISTINCT n.name) AS d",
    // Integer keys, a key no node has, keys over two types, split pieces past either end, a CASE
    // without an ELSE, and an IN list of texts with a number among them.
    "MATCH (n:Item) RETURN n.size AS z, count(*) AS c, count(DISTINCT n.section) AS d ORDER BY "
    "c DESC, z LIMIT 6",
    "MATCH (n:Item) RETURN n.nothing AS x, count(*) AS c, sum(n.size) AS s, max(n.name) AS mx",
    "MATCH (n) RETURN n.section AS s, count(*) AS c, count(n.size) AS k ORDER BY s",
    "MATCH (n:Item) RETURN split(n.section, '1')[-1] AS tail, split(n.name, '-')[3] AS none, "
    "count(*) AS c ORDER BY tail",
    "MATCH (n:Item) RETURN CASE WHEN n.size < 0 THEN 'neg' WHEN n.size = 0 THEN 'zero' END AS "
    "sign, min(n.size) AS lo, max(n.size) AS hi, count(n.size) AS k ORDER BY sign",
    "MATCH (n:Item) WHERE n.section IN ['s1', '[\"s7\"]', '', 4] RETURN n.section AS s, count(*) "
    "AS c, avg(n.size) AS a ORDER BY s",
    "MATCH (n:Missing) WITH n.section AS s RETURN count(DISTINCT s) AS d",
    // CASE keys of literals over text tests: missing names read as the title, missing sections,
    // NOT, OR and XOR with integer tests, no ELSE, booleans as results, over two types.
    "MATCH (n:Item) RETURN CASE WHEN n.name STARTS WITH 'n1' THEN 'one' WHEN n.name ENDS WITH "
    "'-x2' THEN 'two' WHEN n.section CONTAINS '3' THEN 'three' ELSE 'other' END AS family, "
    "count(*) AS c, count(DISTINCT n.section) AS d ORDER BY family",
    "MATCH (n:Item) RETURN CASE WHEN n.section = '' THEN 0 WHEN n.section IS NULL OR n.size < 0 "
    "THEN 1 WHEN NOT n.name CONTAINS '1' THEN 2 END AS g, count(*) AS c, sum(n.size) AS s ORDER "
    "BY g",
    "MATCH (n) RETURN CASE WHEN n.section >= 's5' XOR n.size > 2000 THEN true ELSE false END AS "
    "f, count(*) AS c ORDER BY f",
    "MATCH (n:Item) WITH CASE WHEN n.name CONTAINS '-x1' THEN 'x1' ELSE 'rest' END AS k, "
    "n.section AS s RETURN k, count(DISTINCT s) AS d ORDER BY k",
};

std::vector<std::string> rows_of(const DirGraph& graph, const char* text, bool fused,
                                 bool parallel) {
  return run_test::read_row_texts(graph, text, fused ? nullptr : &aggregate_fusion_pass_names(),
                                  parallel);
}

TEST(ScanAggregateFileForms, FusedRowsEqualTheUnfusedOnBothForms) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  for (const char* text : kQueries) {
    SCOPED_TRACE(text);
    CypherQuery plan = run_test::parse(text);
    optimize_query(plan, *container, {}, empty_name_set());
    EXPECT_TRUE(plan.clauses.front().is<Clause::FusedNodeScanAggregate>());
    const std::vector<std::string> expected = rows_of(*container, text, false, false);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rows_of(*directory, text, false, false), expected);
    for (const bool parallel : {false, true}) {
      SCOPED_TRACE(parallel ? "parallel" : "sequential");
      EXPECT_EQ(rows_of(*container, text, true, parallel), expected);
      EXPECT_EQ(rows_of(*directory, text, true, parallel), expected);
    }
  }
}

// The nodes whose keys the column reader reads in place (their values in `values`).
std::size_t read_in_place(const DirGraph& graph, const std::string& text,
                          std::vector<std::string>& values) {
  const CypherQuery query = run_test::parse(text);
  EXPECT_EQ(query.clauses.size(), 2u);
  if (query.clauses.size() != 2) return 0;
  const Expression& key = query.clauses[1].as<Clause::Return>()->clause.items.front().expression;
  scan_eval::ScanLowering lowering{
      {}, "n", scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
  const scan_eval::ScanExpr lowered = scan_eval::lower_scan_expr(lowering, key);
  const std::vector<ScanKeyReader> readers{scan_key_reader(lowered)};
  auto reader = GroupColumnReader::make(readers, {}, lowering.slot_names, graph);
  EXPECT_TRUE(reader.has_value());
  if (!reader) return 0;
  std::size_t read = 0;
  values.assign(kItems, "");
  for (std::uint32_t i = 0; i < kItems; ++i) {
    std::vector<ScanKeyRef> refs(1);
    std::vector<Value> scratch(1);
    GroupKeysOut out{refs, scratch, 0};
    if (!reader->seek(i) || !reader->read(out)) continue;
    ++read;
    values[i] = debug_string(scan_key_value(refs[0]));
  }
  return read;
}

// A CASE of literals over text tests is read from the columns wherever a column key is (all the
// directory's Items), each node's literal the one the data picks.
TEST(ScanAggregateFileForms, TextCaseKeysAreReadFromTheColumns) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  for (const DirGraph* graph : {container.get(), directory.get()}) {
    SCOPED_TRACE(graph == directory.get() ? "directory" : "container");
    std::vector<std::string> values;
    const std::size_t columns =
        read_in_place(*graph, "MATCH (n:Item) RETURN n.section AS k, count(*) AS c", values);
    const std::size_t read = read_in_place(
        *graph,
        "MATCH (n:Item) RETURN CASE WHEN n.section STARTS WITH 's1' THEN 'a' WHEN n.section "
        "CONTAINS '7' OR n.size < 0 THEN 'b' ELSE 'c' END AS k, count(*) AS c",
        values);
    EXPECT_EQ(read, columns);
    EXPECT_EQ(read, graph == directory.get() ? kItems : columns);
    for (std::size_t i = 0; i < kItems; ++i) {
      if (values[i].empty()) continue;
      const Item& item = all[i];
      const bool a = item.section && item.section->starts_with("s1");
      const bool b = (item.section && item.section->find('7') != std::string::npos) ||
                     (item.size && *item.size < 0);
      EXPECT_EQ(values[i], debug_string(Value::string(a ? "a" : b ? "b" : "c"))) << i;
    }
  }
}

// A grouping key over a node's properties read as a scan reads it gives the evaluator's value for
// every node of both forms (missing sections and names, split pieces, an unknown property); a key
// that reads something else is not lowered.
TEST(ScanAggregateFileForms, NodeKeysReadAsTheEvaluatorReadsThem) {
  const std::vector<Item> all = items();
  fixtures::FixtureDir dir;
  const auto container = open_container_form(all);
  const auto directory = open_directory_form(all, dir);
  ASSERT_TRUE(container && directory);
  const char* const keys[] = {"n.section", "n.name", "n.size", "split(n.name, '-')[0]",
                              "n.nothing", "n.title"};
  for (const DirGraph* graph : {container.get(), directory.get()}) {
    SCOPED_TRACE(graph == directory.get() ? "directory" : "container");
    const QueryParams params;
    auto executor = new_cypher_executor(*graph, params, Deadline::none());
    for (const char* text : keys) {
      SCOPED_TRACE(text);
      const CypherQuery query = run_test::parse(std::string("RETURN ") + text + " AS k");
      const Expression& key = query.clauses[0].as<Clause::Return>()->clause.items[0].expression;
      ScanNodeKey reader(*graph, "n", key);
      ASSERT_TRUE(reader.lowered());
      for (std::uint32_t i = 0; i < kItems + 1; i += 7) {
        ResultRow row;
        bindings_insert_node(row.node_bindings, "n", i);
        auto read = reader.read(*executor, i, row);
        auto evaluated = evaluate_expression(*executor, key, row);
        ASSERT_TRUE(read.has_value() && evaluated.has_value());
        EXPECT_EQ(debug_string(*read), debug_string(*evaluated)) << i;
      }
    }
    const CypherQuery other = run_test::parse("RETURN n.size + m.size AS k");
    EXPECT_FALSE(
        ScanNodeKey(*graph, "n", other.clauses[0].as<Clause::Return>()->clause.items[0].expression)
            .lowered());
  }
}

}  // namespace
}  // namespace scan_aggregate_file_forms_tests
}  // namespace tarnel::engine::cypher

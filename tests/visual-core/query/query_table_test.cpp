/*
 * Checks the table built from a query's result and the JSON written from it. Most tests send a
 * request through run() to query_run_table on one shared chain of 100 nodes and then look at the
 * parallel parts of the table: cells and data, held by column, and row_references, held by row.
 * Several limits apply on the way, on rows, columns, cell size, handles per row and total bytes,
 * and each has to be reported and not pass silently. The last test skips the query and writes a
 * table filled by hand.
 */
#include "visual-core/query/query_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace query_table_tests {
namespace {

using engine::Value;
namespace json = engine::json;

constexpr QueryTimeout kTimeout{30, 0};

// Chain nodes 0..99 (ids 0..99, titles "c0".."c99") linked by NEXT edges i -> i+1 (edge i).
const engine::DirGraph& table_graph() {
  static const std::shared_ptr<engine::DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    for (int i = 0; i < 100; ++i) {
      g.nodes.push_back(fixtures::ContainerNode{Value::int64(i),
                                                Value::string("c" + std::to_string(i)),
                                                "Chain",
                                                {{"n", Value::int64(i)}}});
    }
    // Stops at 98 -> 99, which gives 99 edges. They name their ends by node position, equal to the
    // id here.
    for (std::uint32_t i = 0; i + 1 < 100; ++i) {
      g.edges.push_back(fixtures::ContainerEdge{i, i + 1, "NEXT", {}});
    }
    auto loaded = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

CypherRequest request(std::string query, std::optional<std::uint32_t> limit = std::nullopt,
                      json::Object params = {}) {
  return CypherRequest{std::move(query), std::move(params), limit, false};
}

// A failed query is reported here and yields an empty table, so callers check sizes with ASSERT
// before they index into it.
QueryTable run(const CypherRequest& r, std::optional<RevisionStamp> stamp = std::nullopt) {
  auto table = query_run_table(table_graph(), r, kTimeout, stamp);
  EXPECT_TRUE(table.has_value()) << core_error_display(table.error());
  return table ? std::move(*table) : QueryTable{};
}

std::string text_of(const json::Value& v) { return json::to_json_text(v); }
std::string cell_json(const RecordCell& cell) {
  return json::write_compact([&](json::JsonWriter& w) { return wire_write_record_cell(w, cell); });
}

TEST(QueryTable, TheRowCapBoundsTheRowsAndTheBoundTellsTheTotal) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    std::string query;
    BoundInfo expected;
  };
  // The cap is 5000 rows. A limit can lower it but not raise it: 7000 still returns 5000. The
  // total counts the rows the query produced, so limit 0 returns nothing and yet reports 50.
  const std::vector<Case> cases = {
      {"limit 10 of 50", 10, "UNWIND range(1, 50) AS i RETURN i", {10, 50, true}},
      {"limit 0", 0, "UNWIND range(1, 50) AS i RETURN i", {0, 50, true}},
      {"no limit", std::nullopt, "UNWIND range(1, 7000) AS i RETURN i", {5000, 7000, true}},
      {"limit 7000", 7000, "UNWIND range(1, 7000) AS i RETURN i", {5000, 7000, true}},
      {"under the cap", std::nullopt, "UNWIND range(1, 30) AS i RETURN i", {30, 30, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QueryTable table = run(request(c.query, c.limit));
    EXPECT_EQ(table.bound, c.expected);
    // There is one column even when no row is returned; data and cells are indexed by column first
    // and then by row.
    ASSERT_EQ(table.data.size(), 1u);
    EXPECT_EQ(table.data[0].size(), c.expected.returned);
    EXPECT_EQ(table.cells[0].size(), c.expected.returned);
    EXPECT_EQ(table.row_references.size(), c.expected.returned);
    // The cut is told through bound, so no warning may speak of row_limit as well.
    for (const std::string& warning : table.warnings) {
      EXPECT_EQ(warning.find("row_limit"), std::string::npos) << warning;
    }
  }
}

TEST(QueryTable, ColumnsBeyondTheLimitAreRefused) {
  const auto columns = [](int n) {
    std::string q = "RETURN ";
    for (int i = 0; i < n; ++i)
      q += (i ? ", " : "") + std::to_string(i) + " AS c" + std::to_string(i);
    return q;
  };
  // The names c0 to c256 take less than 1 KiB together, so it is the number of columns that is
  // refused and not the size of their names. 256 columns are still accepted.
  const auto many = query_run_table(table_graph(), request(columns(257)), kTimeout, std::nullopt);
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error().kind(), CoreErrorKind::Request);
  EXPECT_EQ(core_error_display(many.error()),
            "query columns exceed the 256 column / 64 KiB name limit");
  EXPECT_EQ(run(request(columns(256))).columns.size(), 256u);
}

// Integers beyond 9007199254740991, which is 2^53 - 1, are written as strings in data, because a
// reader that keeps numbers as doubles cannot hold all of them exactly. The rule holds for
// negative numbers and inside nested values too. The typed cell writes its int64 as a string
// together with the type.
TEST(QueryTable, ValuesAreCarriedAsDataAndAsBoundedCells) {
  json::Object params;
  params.insert("long", json::Value(std::string(10'000, 'x')));
  const QueryTable table =
      run(request("RETURN $long AS long, 9007199254740992 AS big, 9007199254740991 AS safe, "
                  "-9007199254740992 AS negative, {inner: [9007199254740993]} AS nested, "
                  "null AS nothing, 2.5 AS f",
                  std::nullopt, params));
  ASSERT_EQ(table.columns.size(), 7u);
  const std::string preview(256, 'x');
  // The text of 10000 characters is over the cell budget of 4096 bytes, so its first 256
  // characters stand in for it.
  EXPECT_EQ(cell_json(table.cells[0][0]),
            R"({"state":"truncated","preview":")" + preview +
                R"(","reason":"cell exceeds 4096 byte preview budget"})");
  // The same preview as in the cell, but data is a JSON object whose keys come out in byte order,
  // while the cell writer puts state first.
  EXPECT_EQ(text_of(table.data[0][0]),
            R"({"preview":")" + preview +
                R"(","reason":"cell exceeds 4096 byte preview budget","state":"truncated"})");
  EXPECT_EQ(text_of(table.data[1][0]), R"("9007199254740992")");
  EXPECT_EQ(cell_json(table.cells[1][0]),
            R"({"state":"value","value":{"type":"int64","value":"9007199254740992"}})");
  EXPECT_EQ(text_of(table.data[2][0]), "9007199254740991");
  EXPECT_EQ(text_of(table.data[3][0]), R"("-9007199254740992")");
  EXPECT_EQ(text_of(table.data[4][0]), R"({"inner":["9007199254740993"]})");
  EXPECT_EQ(text_of(table.data[5][0]), "null");
  EXPECT_EQ(cell_json(table.cells[5][0]), R"({"state":"null"})");
  EXPECT_EQ(text_of(table.data[6][0]), "2.5");
}

// Two checks apply in turn. The estimate is 64 * 32 = 2048 units and passes; the JSON is about 64
// * 75 = 4800 bytes and exceeds 4096. The reason therefore names the serialized cell, unlike the
// one for a long text.
TEST(QueryTable, AValueWhoseJsonPassesItsBudgetIsAPreview) {
  // 64 points fit the preview check (32 units each) but their JSON takes about 75 bytes each.
  const QueryTable table = run(request(
      "RETURN [i IN range(1, 64) | point(-1.2345678901234567e-300, -1.2345678901234567e-300)] "
      "AS points"));
  ASSERT_EQ(table.cells.size(), 1u);
  ASSERT_EQ(table.cells[0].size(), 1u);
  EXPECT_EQ(
      cell_json(table.cells[0][0]),
      R"({"state":"truncated","preview":"64 items","reason":"serialized cell exceeds 4096 bytes"})");
  EXPECT_EQ(
      text_of(table.data[0][0]),
      R"({"preview":"64 items","reason":"serialized cell exceeds 4096 bytes","state":"truncated"})");
}

// The two rows are 0 -> 1 and 1 -> 2. Handles take their generation from the first part of the
// stamp, "g-1".
TEST(QueryTable, EntitiesBecomeMapsWithHandlesUnderAStamp) {
  const RevisionStamp stamp{"g-1", "3"};
  const QueryTable table =
      run(request("MATCH (a:Chain)-[r:NEXT]->(b:Chain) WHERE a.n < 2 RETURN a, r, b ORDER BY a.n"),
          stamp);
  ASSERT_EQ(table.bound, (BoundInfo{2, 2, false}));
  ASSERT_TRUE(table.stamp.has_value());
  EXPECT_EQ(*table.stamp, stamp);
  const std::string node_cell = cell_json(table.cells[0][0]);
  // Map entries are written in byte order of their keys, so a node starts with id and a
  // relationship with end.
  EXPECT_EQ(node_cell.rfind(R"({"state":"value","value":{"type":"map","value":[["id",)", 0), 0u)
      << node_cell;
  EXPECT_NE(
      node_cell.find(R"(["labels",{"type":"list","value":[{"type":"string","value":"Chain"}]}])"),
      std::string::npos)
      << node_cell;
  const std::string rel_cell = cell_json(table.cells[1][0]);
  EXPECT_NE(rel_cell.find(R"([["end",)"), std::string::npos) << rel_cell;
  EXPECT_NE(rel_cell.find(R"(["type",{"type":"string","value":"NEXT"}])"), std::string::npos);
  EXPECT_EQ(text_of(table.data[0][0]).rfind(R"({"id":0,"labels":["Chain"],"properties":)", 0), 0u)
      << text_of(table.data[0][0]);

  const QueryRowReferences& first = table.row_references[0];
  EXPECT_EQ(first.nodes, (std::vector<NodeHandle>{{"g-1", 0}, {"g-1", 1}}));
  EXPECT_EQ(first.relationships, (std::vector<RelationHandle>{{"g-1", 0, {"g-1", 0}, {"g-1", 1}}}));
  EXPECT_FALSE(first.truncated);
  // Node 1 occurs in both rows but is listed once for the table.
  EXPECT_EQ(table.node_ids, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(table.relationships,
            (std::vector<QueryRelationship>{{0, 0, 1, "NEXT"}, {1, 1, 2, "NEXT"}}));
  EXPECT_FALSE(table.graph_references_truncated);
}

// A handle needs the generation from the stamp. Without one the rows list none and set truncated
// to tell that entities were left out. The third row has nulls in place of entities, so nothing is
// missing from it and the mark stays false.
TEST(QueryTable, WithoutAStampRowsCarryNoHandlesButTheTableListsTheEntities) {
  const QueryTable table =
      run(request("MATCH (a:Chain)-[r:NEXT]->(b) WHERE a.n < 2 RETURN a, r, b, 1 AS one "
                  "UNION ALL RETURN null AS a, null AS r, null AS b, 1 AS one"));
  ASSERT_EQ(table.row_references.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(table.row_references[i].nodes.empty());
    EXPECT_TRUE(table.row_references[i].relationships.empty());
    EXPECT_TRUE(table.row_references[i].truncated);
  }
  EXPECT_FALSE(table.row_references[2].truncated);
  EXPECT_EQ(table.stamp, std::nullopt);
  // The lists for the whole table use plain ids and need no stamp: nodes 0, 1 and 2 and the two
  // edges between them.
  EXPECT_EQ(table.node_ids.size(), 3u);
  EXPECT_EQ(table.relationships.size(), 2u);
}

// The path runs along the whole chain, with 100 nodes and 99 relationships. A row keeps at most 64
// handles of each kind, the first ones along the path, while the lists for the whole table keep
// every entity.
TEST(QueryTable, ALongPathKeepsSixtyFourHandles) {
  const QueryTable table =
      run(request("MATCH p = (a:Chain)-[:NEXT*99]->(b) WHERE a.n = 0 RETURN p"),
          RevisionStamp{"g", "0"});
  ASSERT_EQ(table.row_references.size(), 1u);
  const QueryRowReferences& refs = table.row_references[0];
  EXPECT_EQ(refs.nodes.size(), 64u);
  EXPECT_EQ(refs.relationships.size(), 64u);
  EXPECT_TRUE(refs.truncated);
  EXPECT_EQ(refs.nodes[63].node_id, 63u);
  EXPECT_EQ(table.node_ids.size(), 100u);
  EXPECT_EQ(table.relationships.size(), 99u);
  EXPECT_FALSE(table.graph_references_truncated);
  // 100 nodes and 99 relationships are more than a preview shows.
  EXPECT_EQ(
      cell_json(table.cells[0][0]),
      R"({"state":"truncated","preview":"path record","reason":"path exceeds 64 preview entities"})");
}

// A text of 3000 characters fits in a cell, so each row carries it twice, in cells and in data, at
// a little over 6000 bytes. All 1000 rows would take about 6 MB.
TEST(QueryTable, RowsPastTheByteBudgetAreCutFromTheEnd) {
  json::Object params;
  params.insert("s", json::Value(std::string(3000, 's')));
  const QueryTable table =
      run(request("UNWIND range(1, 1000) AS i RETURN i, $s AS s", std::nullopt, params));
  EXPECT_TRUE(table.bound.truncated);
  // The total still counts all the rows produced, including those that were dropped.
  EXPECT_EQ(table.bound.total, 1000u);
  EXPECT_GT(table.bound.returned, 300u);
  EXPECT_LT(table.bound.returned, 400u);
  // The rows kept are the first ones, in order.
  for (std::uint32_t i = 0; i < table.bound.returned; ++i) {
    ASSERT_EQ(text_of(table.data[0][i]), std::to_string(i + 1));
  }
  const auto size = json::measure_json(
      kQueryTableBytes, [&](json::JsonWriter& w) { return wire_write_query_table(w, table); });
  ASSERT_TRUE(size.has_value());
  // The written table must fit the budget passed to measure_json and also use much of it, so
  // cutting far more rows than needed fails as well.
  EXPECT_GT(*size, 2'000'000u);
}

TEST(QueryTable, EngineFailuresComeBackAsQueryErrors) {
  // The first query is refused because it writes, the second because it exceeds the work budget;
  // both must carry the same prefix and kind.
  for (const std::string query :
       {"CREATE (n:Chain {n: 1000})", "UNWIND range(1, 2100000) AS a RETURN count(*)"}) {
    SCOPED_TRACE(query);
    const auto table = query_run_table(table_graph(), request(query), kTimeout, std::nullopt);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().kind(), CoreErrorKind::Query);
    EXPECT_EQ(core_error_display(table.error()).rfind("query failed: ", 0), 0u);
  }
}

TEST(QueryTable, ExplainAndProfileAreReported) {
  const QueryTable plain = run(request("MATCH (n:Chain) RETURN count(n) AS c"));
  EXPECT_FALSE(plain.explain);
  EXPECT_EQ(plain.profile, std::nullopt);
  // EXPLAIN returns rows too, so a caller has to look at the flag to tell them from ordinary
  // results.
  const QueryTable explain = run(request("EXPLAIN MATCH (n:Chain) RETURN n"));
  EXPECT_TRUE(explain.explain);
  EXPECT_GT(explain.bound.returned, 0u);
  const QueryTable profile = run(request("PROFILE MATCH (n:Chain) RETURN count(n) AS c"));
  ASSERT_TRUE(profile.profile.has_value());
  ASSERT_FALSE(profile.profile->empty());
  EXPECT_FALSE(profile.profile->front().clause_name.empty());
}

// Fixes the exact bytes of the wire form, so a renamed, moved or added member fails here. The
// values are small and mostly different, which makes swapped fields visible, such as the source
// and target of edge 2. The stamp is left unset and must be written as null, not omitted.
TEST(QueryTable, WritesItsFourteenMembersInOrder) {
  QueryTable table;
  table.columns = {"a"};
  table.cells = {{RecordCell::null()}};
  table.data = {{json::Value(nullptr)}};
  table.row_references = {QueryRowReferences{{{"g", 1}}, {{"g", 2, {"g", 1}, {"g", 3}}}, false}};
  table.bound = {1, 1, false};
  table.node_ids = {1, 3};
  table.relationships = {{2, 1, 3, "R"}};
  table.warnings = {"w"};
  table.profile = std::vector<ClauseProfile>{{"Match", 1, 2, 3}};
  const std::string text =
      json::write_compact([&](json::JsonWriter& w) { return wire_write_query_table(w, table); });
  EXPECT_EQ(
      text,
      R"({"cells":[[{"state":"null"}]],"stamp":null,"row_references":[{"nodes":[{"generation":"g","node_id":1}],)"
      R"("relationships":[{"generation":"g","edge_id":2,"source":{"generation":"g","node_id":1},)"
      R"("target":{"generation":"g","node_id":3}}],"truncated":false}],"graph_references_truncated":false,)"
      R"("protocol_version":10,"columns":["a"],"data":[[null]],"bound":{"returned":1,"total":1,"truncated":false},)"
      R"("elapsed_ms":0,"node_ids":[1,3],"relationships":[{"edge_id":2,"source_id":1,"target_id":3,"name":"R"}],)"
      R"("explain":false,"warnings":["w"],"profile":[{"clause_name":"Match","rows_in":1,"rows_out":2,"elapsed_us":3}]})");
  // The limit is exactly the length of the text, which must still be accepted; the measured size
  // has to agree with the bytes really written.
  const auto size = json::measure_json(
      text.size(), [&](json::JsonWriter& w) { return wire_write_query_table(w, table); });
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(*size, text.size());
}

}  // namespace
}  // namespace query_table_tests
}  // namespace tarnel::visual

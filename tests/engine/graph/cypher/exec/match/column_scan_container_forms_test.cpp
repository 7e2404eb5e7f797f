// Filtered scans over a container whose node types are read from in-memory column stores: written
// without column sections (the loader moves the nodes' maps into columns) and with them, opened in
// memory and in mapped mode. Each query's rows equal those of the general plan (the WHERE kept out
// of the pattern, no fused aggregate) on the first form, sequentially and in parallel, and the
// node scans keep the nodes the data says.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/node_filter.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/cypher/exec/container_forms.h"
#include "tests/engine/graph/cypher/exec/match/regex_prefix_queries.h"

namespace tarnel::engine::cypher {
namespace column_scan_container_forms_tests {
namespace {

using container_forms::Form;
using container_forms::on_sparse;
using container_forms::rows_of;

// Node indexes follow from this count: Items take 0 to kItems - 1, Sparse nodes the next kItems,
// and the Others come after them.
constexpr std::size_t kItems = 6'000;
using container_forms::kOthers;

struct Item {
  std::optional<std::string> section;
  std::string name;
  std::optional<std::int64_t> size;
  std::optional<std::string> priority;
  std::string title;
};

// All values follow from the index, so the tests can count the right answers themselves. For i =
// 12 this gives section "s3", name "p12-x0", size 404, no priority and title "t2".
std::vector<Item> items() {
  std::vector<Item> out;
  for (std::size_t i = 0; i < kItems; ++i) {
    Item item;
    item.title = "t" + std::to_string(i % 10);
    // An empty section is a value and differs from a missing one: i = 1 has the empty text, i = 11
    // has none.
    if (i % 11 != 0) item.section = i % 13 == 1 ? std::string() : "s" + std::to_string(i % 9);
    // The first branch that fits decides: i = 35 is divisible by 5 and 7 and gets the first form,
    // and i = 95 is not empty although 19 divides it.
    if (i % 5 == 0) {
      item.name = "p\xC3\xBC-" + std::to_string(i % 4);
    } else if (i % 7 == 0) {
      item.name = "\xE6\x97\xA5\xE6\x9C\xAC-" + std::to_string(i % 3);
    } else if (i % 19 == 0) {
      item.name = "";
    } else {
      item.name = (i % 2 == 0 ? "p" : "q") + std::to_string(i % 23) + "-x" + std::to_string(i % 3);
    }
    // Sizes run from -40 to 4959, so comparisons around zero and above 4000 both find nodes.
    if (i % 7 != 3) item.size = static_cast<std::int64_t>((i * 37) % 5000) - 40;
    // The order matters where two tests hold: i = 16 fits both i % 4 == 0 and i % 5 == 1 and
    // becomes "important".
    if (i % 3 != 0) item.priority = i % 4 == 0 ? "important" : i % 5 == 1 ? "standard" : "optional";
    out.push_back(std::move(item));
  }
  return out;
}

std::int64_t item_code(std::size_t i) { return static_cast<std::int64_t>(i % 30); }

// An Item's properties: every key on every node (so the loader can move the maps into columns);
// a Sparse node's: the data as it is, with gaps.
std::vector<std::pair<std::string, Value>> item_props(const Item& item, std::size_t i, bool dense) {
  std::vector<std::pair<std::string, Value>> props;
  if (item.section || dense)
    props.emplace_back("section", Value::string(item.section.value_or("none")));
  // A Sparse node without a name reads its title there.
  if (dense || i % 17 != 0) props.emplace_back("name", Value::string(item.name));
  // The filler -7 is an ordinary number to a query: an Item without a size passes n.size < 10,
  // while the Sparse node has no size to compare. The two types can therefore answer the same
  // query differently.
  if (item.size || dense) props.emplace_back("size", Value::int64(item.size.value_or(-7)));
  if (item.priority || dense) {
    props.emplace_back("priority", Value::string(item.priority.value_or("none")));
  }
  props.emplace_back("code", Value::int64(item_code(i)));
  return props;
}

// The forms of `all`, which the rows read while the forms are written.
std::vector<Form> open_forms(const std::vector<Item>& all) {
  container_forms::ItemRows rows;
  for (const Item& item : all) rows.titles.push_back(item.title);
  // These keys have to cover every property that item_props can emit, with the matching type.
  rows.keys = {{"section", "string"},
               {"name", "string"},
               {"size", "int64"},
               {"priority", "string"},
               {"code", "int64"}};
  rows.props = [&all](std::size_t i, bool dense) { return item_props(all[i], i, dense); };
  return container_forms::open_forms(rows);
}

// AnswersMatchTheData picks queries 12 and 14 by position, so a query inserted before them has to
// come with new indexes there. A query that can return several rows orders them, because the rows
// are compared in order.
const char* const kQueries[] = {
    "MATCH (n:Item) WHERE n.name STARTS WITH 'p' RETURN count(n) AS c",
    "MATCH (n:Item) WHERE n.name STARTS WITH 'p\xC3\xBC' RETURN n.name AS m, count(*) AS c "
    "ORDER BY m",
    "MATCH (n:Item) WHERE n.name CONTAINS '\xE6\x9C\xAC' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.section = 's3' RETURN n.name AS m, n.size AS z ORDER BY m, z LIMIT 7",
    "MATCH (n:Item) WHERE n.section = '' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name = '' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.name ENDS WITH '-x1' AND n.section STARTS WITH 's' RETURN count(*) "
    "AS c",
    "MATCH (n:Item) WHERE n.size > 100 AND n.name STARTS WITH 'q1' RETURN count(*) AS c",
    "MATCH (n) WHERE n.code STARTS WITH '1' RETURN n.code AS code, count(*) AS c ORDER BY code",
    "MATCH (n) WHERE n.code = '3o' RETURN labels(n) AS l, count(*) AS c",
    "MATCH (n:Other) WHERE n.code ENDS WITH 'o' RETURN count(*) AS c",
    "MATCH (n:Item {section: 's4'}) WHERE n.name STARTS WITH 'q' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE (n.priority = 'important' OR n.priority = 'standard' OR n.size > 4000) "
    "AND NOT n.section = 's2' RETURN count(n) AS c",
    "MATCH (n:Item) WHERE NOT (n.name STARTS WITH 'p' OR n.size < 10) RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.size > 0 RETURN n.name AS m ORDER BY m SKIP 50 LIMIT 5",
    "MATCH (n:Item) WHERE n.size > 0 RETURN n.name AS m ORDER BY m DESC SKIP 3 LIMIT 4",
    "MATCH (n:Item) WHERE n.section IS NULL OR 1000 < n.size RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.priority IS NOT NULL XOR n.size <= 30 RETURN count(*) AS c",
    "MATCH (n:Item) WHERE NOT (n.section <> 's5' AND n.size <> 100) RETURN n.section AS s, "
    "count(*) AS c ORDER BY s",
    "MATCH (n:Item) WHERE n.section IN ['s1', 's7', ''] AND n.name >= 'q' RETURN count(*) AS c",
    "MATCH (n) WHERE n.code = 4 OR n.code = '4o' RETURN labels(n) AS l, count(*) AS c ORDER BY l",
    "MATCH (n:Item) WHERE n.size = 7 OR n.nothing = 'x' OR n.nothing IS NOT NULL RETURN count(*) "
    "AS c",
    "MATCH (n:Item) WHERE n.size < 500 AND n.section STARTS WITH 's' RETURN n.section AS s, "
    "count(*) AS c, sum(n.size) AS z ORDER BY s",
    "MATCH (n:Item) WHERE n.name STARTS WITH 'q2' RETURN n.name AS m ORDER BY m DESC LIMIT 3",
    "MATCH (n:Item) WHERE n.title = 't3' AND n.size > 10 RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.id < 40 AND n.name STARTS WITH 'p' RETURN n.id AS i ORDER BY i",
    "MATCH (n:Item) WHERE n.name STARTS WITH 't' OR n.section = 's8' RETURN count(*) AS c",
    "MATCH (n:Item) WHERE n.size > 0 RETURN n.section AS s ORDER BY s SKIP 10 LIMIT 3",
};

// Every form's nodes are columnar, so the scans read the columns rather than maps.
TEST(ColumnScanContainerForms, EveryFormReadsItsNodesFromColumns) {
  // The temporary items live until the end of this statement, long enough because they are read
  // only while the forms are written.
  const std::vector<Form> forms = open_forms(items());
  ASSERT_EQ(forms.size(), 4u);
  for (const Form& form : forms) {
    SCOPED_TRACE(form.label);
    // Sparse nodes have gaps in their keys, so the loader cannot move their maps into columns.
    // They are columnar only in the forms written with column sections.
    const bool sparse_columns = form.label.starts_with("sections");
    // Two Items, one Other and one Sparse node, in that order; the next line skips the last one
    // where its type has no columns.
    for (const std::size_t node : {std::size_t{0}, std::size_t{17}, 2 * kItems + 3, kItems + 5}) {
      if (node >= kItems && node < 2 * kItems && !sparse_columns) continue;
      const NodeRecord* record =
          backend_node_slot(form.graph->backend, static_cast<std::uint32_t>(node));
      ASSERT_NE(record, nullptr);
      EXPECT_TRUE(record->row().has_value());
      EXPECT_NE(backend_type_columns(form.graph->backend, record->node_type.value()), nullptr);
    }
  }
}

TEST(ColumnScanContainerForms, RowsEqualTheGeneralPlanOnEveryForm) {
  const std::vector<Form> forms = open_forms(items());
  ASSERT_EQ(forms.size(), 4u);
  std::vector<const char*> queries(std::begin(kQueries), std::end(kQueries));
  // The regex queries are appended, which leaves the positions in this file's own list unchanged.
  queries.insert(queries.end(), std::begin(regex_prefix_queries::kQueries),
                 std::end(regex_prefix_queries::kQueries));
  for (const char* query : queries) {
    for (const bool sparse : {false, true}) {
      const std::string text = sparse ? on_sparse(query) : std::string(query);
      SCOPED_TRACE(text);
      // The reference is the general plan run sequentially on the first form. The other runs,
      // general or not, have to give these rows in this order.
      const std::vector<std::string> expected = rows_of(*forms.front().graph, text, true, false);
      // Two empty results would be equal without showing anything, so each query has to return at
      // least one row.
      EXPECT_FALSE(expected.empty());
      for (const Form& form : forms) {
        SCOPED_TRACE(form.label);
        EXPECT_EQ(rows_of(*form.graph, text, true, false), expected);
        for (const bool parallel : {false, true}) {
          SCOPED_TRACE(parallel ? "parallel" : "sequential");
          EXPECT_EQ(rows_of(*form.graph, text, false, parallel), expected);
        }
      }
    }
  }
}

// Counts and windows that are known from the data: the forms cannot all agree on a wrong answer.
TEST(ColumnScanContainerForms, AnswersMatchTheData) {
  const std::vector<Item> all = items();
  std::size_t prefixed = 0;
  std::size_t sparse_prefixed = 0;
  std::size_t sparse_titled = 0;
  std::size_t picked = 0;
  std::vector<std::string> positive_names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Item& item = all[i];
    // A Sparse node without a name reads its title.
    const std::string& sparse_name = i % 17 == 0 ? item.title : item.name;
    if (item.name.starts_with("p")) ++prefixed;
    if (sparse_name.starts_with("p")) ++sparse_prefixed;
    // No generated name starts with "t", so this counts just the nodes that fall back to the
    // title.
    if (sparse_name.starts_with("t")) ++sparse_titled;
    // An unset priority or size counts as false here. That agrees with the query, where an unknown
    // part of the OR can neither make it true nor undo a true one: i = 111 has no priority but a
    // size of 4067, and is wanted.
    const bool wanted = item.priority == "important" || item.priority == "standard" ||
                        (item.size && *item.size > 4000);
    // NOT (section = 's2') is unknown, and the row dropped, without a section.
    if (wanted && item.section && *item.section != "s2") ++picked;
    if (item.size && *item.size > 0) positive_names.push_back(sparse_name);
  }
  ASSERT_GT(sparse_titled, 0u);
  // Only the name is returned, so equal names need no further order to make the window definite.
  std::sort(positive_names.begin(), positive_names.end());
  std::vector<std::string> window;
  // Positions 50 to 54 are what SKIP 50 LIMIT 5 leaves. The text form of a row ends each value
  // with a space.
  for (std::size_t i = 50; i < 55; ++i) window.push_back("String(\"" + positive_names[i] + "\") ");
  const auto count_row = [](std::size_t n) {
    return std::vector<std::string>{"Int64(" + std::to_string(n) + ") "};
  };
  for (const Form& form : open_forms(all)) {
    SCOPED_TRACE(form.label);
    EXPECT_EQ(rows_of(*form.graph, "MATCH (n:Item) WHERE n.name STARTS WITH 'p' RETURN count(n)",
                      false, false),
              count_row(prefixed));
    EXPECT_EQ(rows_of(*form.graph, "MATCH (n:Sparse) WHERE n.name STARTS WITH 'p' RETURN count(n)",
                      false, true),
              count_row(sparse_prefixed));
    EXPECT_EQ(rows_of(*form.graph, "MATCH (n:Sparse) WHERE n.name STARTS WITH 't' RETURN count(n)",
                      false, false),
              count_row(sparse_titled));
    // This runs on the Sparse nodes because the filler changes the answer on Items: i = 11 is
    // "standard" without a section, so the Sparse node is dropped, while the Item has section
    // "none" and is kept.
    EXPECT_EQ(rows_of(*form.graph, on_sparse(kQueries[12]), false, true), count_row(picked));
    EXPECT_EQ(rows_of(*form.graph, on_sparse(kQueries[14]), false, false), window);
  }
}

// The node scan alone (no WHERE after it to drop a wrong candidate) keeps the same nodes on every
// form, and for a prefix and a bound those the data says.
TEST(ColumnScanContainerForms, NodeScansKeepTheNodesOfTheData) {
  using C = PropertyCondition;
  const std::vector<Item> all = items();
  const std::vector<Form> forms = open_forms(all);
  ASSERT_EQ(forms.size(), 4u);
  std::vector<std::uint32_t> candidates;
  // Candidates are in ascending order, and the results are compared as sequences, so the expected
  // lists below are built in ascending order too.
  for (std::uint32_t i = 0; i < 2 * kItems + kOthers; ++i) candidates.push_back(i);
  // A candidate past the last node has to be dropped, not read.
  candidates.push_back(static_cast<std::uint32_t>(2 * kItems + kOthers + 5));  // no such node
  // Positions matter: the first two cases are checked against the data at the end of the test, and
  // the last one has to be the one that matches nothing.
  const std::vector<PropertyConditions> cases{
      {{"section", C::StartsWith{"s1"}}},
      {{"size", C::GreaterThan{Value::int64(4000)}}},
      {{"priority", C::Equals{Value::string("standard")}}},
      {{"section", C::Contains{"4"}}, {"priority", C::EndsWith{"nal"}}},
      {{"section", C::Equals{Value::string("")}}},
      {{"code", C::StartsWith{"1"}}},
      {{"size", C::LessOrEqual{Value::int64(-1)}}, {"section", C::StartsWith{""}}},
      {{"code", C::GreaterOrEqual{Value::int64(28)}}},
      {{"size", C::LessThan{Value::int64(3)}}, {"name", C::StartsWith{"q"}}},
      {{"name", C::StartsWith{"p\xC3\xBC"}}},
      {{"name", C::Equals{Value::string("t7")}}},
      {{"name", C::StartsWith{"t"}}, {"code", C::LessThan{Value::int64(20)}}},
      {{"name", C::Contains{"-x"}}, {"nothing", C::Equals{Value::string("x")}}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    ScanContext first;
    first.graph = forms.front().graph.get();
    const auto expected = parallel_node_scan(first, candidates, &cases[c], {});
    ASSERT_TRUE(expected.has_value());
    // No node has the property "nothing", so the last case keeps no node; each other case has to
    // keep some, or the comparison would prove little.
    EXPECT_EQ(expected->empty(), c + 1 == cases.size());
    for (const Form& form : forms) {
      SCOPED_TRACE(form.label);
      ScanContext on_form;
      on_form.graph = form.graph.get();
      EXPECT_EQ(parallel_node_scan(on_form, candidates, &cases[c], {}), expected);
    }
  }
  std::vector<std::uint32_t> s1, large;
  // The Items read "none" and -7 where the Sparse nodes have no section or size.
  for (const std::uint32_t first : {0u, static_cast<std::uint32_t>(kItems)}) {
    for (std::uint32_t i = 0; i < kItems; ++i) {
      if (all[i].section && all[i].section->starts_with("s1")) s1.push_back(first + i);
      if (all[i].size && *all[i].size > 4000) large.push_back(first + i);
    }
  }
  for (const Form& form : forms) {
    SCOPED_TRACE(form.label);
    ScanContext on_form;
    on_form.graph = form.graph.get();
    // A match against the first form alone would miss an error shared by all forms; these two
    // lists come from the items instead.
    EXPECT_EQ(parallel_node_scan(on_form, candidates, &cases[0], {}), s1);
    EXPECT_EQ(parallel_node_scan(on_form, candidates, &cases[1], {}), large);
  }
}

}  // namespace
}  // namespace column_scan_container_forms_tests
}  // namespace tarnel::engine::cypher

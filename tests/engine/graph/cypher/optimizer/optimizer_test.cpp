/*
 * Tests the driver that runs optimiser passes from a table, the real table's layout, and the
 * marking of RETURN clauses as lazy. The driver tests use a small table of fake passes that log
 * their names through a global pointer, which is set only while a run is in progress. From that
 * log and the query's tags they check order, skipping and EXPLAIN output. The remaining tests work
 * on parsed queries with the real table or call the marking pass directly.
 */
#include "engine/graph/cypher/optimizer/optimizer.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace optimizer_tests {
namespace {

// A parse failure is reported with the text, and an empty query is returned so that the test can
// continue.
CypherQuery parse(std::string_view text) {
  auto q = tokenize_and_parse(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : CypherQuery{};
}

// Test passes: each records that it ran; some change the clause list.
std::vector<std::string>* g_ran = nullptr;

// Outside a driver run the pointer is null and the call does nothing.
void record(std::string_view name) {
  if (g_ran != nullptr) g_ran->emplace_back(name);
}
// Adds a clause, so a run under EXPLAIN must tag this row.
void append_finish(CypherQuery& q, const OptimizerContext&) {
  record("append_finish");
  q.clauses.emplace_back(Clause::Finish{});
}
void touch_outside_clauses(CypherQuery& q, const OptimizerContext&) {
  record("touch_outside_clauses");
  q.profile = !q.profile;  // not a clause change: never tagged
}
// Recorded under its row name rather than its function name, because the tests compare the log
// with table names.
void where_one(CypherQuery& q, const OptimizerContext&) {
  record("push_where_into_match.1");
  q.clauses.emplace_back(Clause::Finish{});
}
// Runs but changes nothing, so it appears in the log and not among the tags.
void where_two(CypherQuery&, const OptimizerContext&) { record("push_where_into_match.2"); }
void drop_last(CypherQuery& q, const OptimizerContext&) {
  record("drop_last");
  // pop_back on an empty vector is undefined, hence the test.
  if (!q.clauses.empty()) q.clauses.pop_back();
}

// The strings here must match those passed to record(). The order matters too: starting from one
// clause, the two appending rows bring the list to three and drop_last leaves two.
constexpr std::array<OptimizerPass, 5> kTestTable = {{
    {"push_where_into_match.1", where_one},
    {"touch_outside_clauses", touch_outside_clauses},
    {"push_where_into_match.2", where_two},
    {"append_finish", append_finish},
    {"drop_last", drop_last},
}};

// Owns the graph and parameters for the context, and the log that the fake passes write to.
struct Driver {
  DirGraph graph = new_graph();
  QueryParams params;
  std::vector<std::string> ran;

  std::vector<std::string> run(CypherQuery& q, const NameSet& skip) {
    // Clears the log but not the query, so a second run on the same query starts from the clauses
    // the first one left.
    ran.clear();
    g_ran = &ran;
    const OptimizerContext context{graph, params, skip, empty_name_set(), empty_name_set()};
    run_pass_table(kTestTable, q, context);
    // Reset so that the global does not keep pointing into a Driver that may be destroyed.
    g_ran = nullptr;
    return ran;
  }
};

TEST(OptimizerDriver, RunsEveryRowOnceInTableOrder) {
  Driver d;
  CypherQuery q = parse("RETURN 1");
  EXPECT_EQ(d.run(q, empty_name_set()),
            (std::vector<std::string>{"push_where_into_match.1", "touch_outside_clauses",
                                      "push_where_into_match.2", "append_finish", "drop_last"}));
  EXPECT_TRUE(q.optimizer_tags.empty()) << "no EXPLAIN, no tags";
}

TEST(OptimizerDriver, SkipNamesMatchWholeRowNamesOnly) {
  Driver d;
  CypherQuery q = parse("RETURN 1");
  // The name is only a prefix of two row names, so it skips neither and all five rows run.
  EXPECT_EQ(d.run(q, NameSet{"push_where_into_match"}).size(), 5U);
  const auto ran = d.run(q, NameSet{"push_where_into_match.2"});
  EXPECT_EQ(ran, (std::vector<std::string>{"push_where_into_match.1", "touch_outside_clauses",
                                           "append_finish", "drop_last"}));
}

TEST(OptimizerDriver, ExplainTagsThePassesThatChangedTheClausesInTableOrder) {
  Driver d;
  CypherQuery q = parse("EXPLAIN RETURN 1");
  (void)d.run(q, empty_name_set());
  EXPECT_EQ(q.optimizer_tags,
            (std::vector<std::string>{"push_where_into_match.1", "append_finish", "drop_last"}));
  // A second optimisation keeps only its own run's names.
  (void)d.run(q, NameSet{"push_where_into_match.1", "append_finish"});
  // Both appending rows are skipped, but the first run left two clauses, so drop_last still has
  // one to remove and is tagged. The earlier tags are replaced, not extended.
  EXPECT_EQ(q.optimizer_tags, std::vector<std::string>{"drop_last"});
}

TEST(OptimizerPassTable, HoldsTheThirtyEightNamedRowsInOrder) {
  const auto table = optimizer_pass_table();
  // Stops the test here on a wrong size, before the fixed indexes below are used.
  ASSERT_EQ(table.size(), kOptimizerPassCount);
  EXPECT_EQ(table[0].name, "optimize_nested_queries");
  EXPECT_EQ(table[4].name, "push_where_into_match.1");
  EXPECT_EQ(table[6].name, "push_where_into_match.2");
  EXPECT_EQ(table[19].name, "push_limit_into_match");
  EXPECT_EQ(table[21].name, "push_limit_into_unwind");
  EXPECT_EQ(table[33].name, "fuse_order_by_top_k");
  EXPECT_EQ(table[37].name, "mark_skip_target_type_check");
  // A repeated name would collapse in the set and make it smaller than the table.
  std::set<std::string_view> names;
  for (const OptimizerPass& pass : table) names.insert(pass.name);
  EXPECT_EQ(names.size(), kOptimizerPassCount) << "names are unique";
  // Skipping goes by whole row names, so a fusion name that matched no row would silently skip
  // nothing.
  for (std::string_view name : aggregate_fusion_pass_names()) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

TEST(OptimizerPassTable, SkippingEveryRowLeavesTheQueryAsParsed) {
  const DirGraph graph = new_graph();
  NameSet all;
  for (const OptimizerPass& pass : optimizer_pass_table()) all.emplace(pass.name);
  // The WHERE and LIMIT give the pushing passes something to work on, and EXPLAIN makes the empty
  // tag list meaningful, since a pass that changed the clauses would be tagged.
  CypherQuery q = parse("EXPLAIN MATCH (a)-[:R*1..2]->(b) WHERE a.x = 1 RETURN b LIMIT 3");
  const std::string before = render_clauses(q.clauses);
  optimize_query(q, graph, {}, all);
  EXPECT_EQ(render_clauses(q.clauses), before);
  EXPECT_TRUE(q.optimizer_tags.empty());
}

TEST(MarkReturnLazyEligible, MarksOnlyPlainPropertyProjections) {
  // SKIP, LIMIT and OPTIONAL MATCH leave a projection eligible. A WHERE, DISTINCT, a whole node, a
  // UNION, a WITH or an ORDER BY each rules it out.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"MATCH (n) RETURN n.name LIMIT 5", true},
      {"MATCH (n) OPTIONAL MATCH (n)-->(m) RETURN n.name, m.x SKIP 1 LIMIT 5", true},
      {"MATCH (n) WHERE n.x = 1 RETURN n.name", false},
      {"MATCH (n) RETURN DISTINCT n.name", false},
      {"MATCH (n) RETURN n", false},
      {"MATCH (n) RETURN n.a AS a UNION MATCH (n) RETURN n.a AS a", false},
      {"MATCH (n) WITH n RETURN n.name", false},
      {"MATCH (n) RETURN n.name ORDER BY n.name", false},
  };
  for (const auto& [text, eligible] : cases) {
    SCOPED_TRACE(text);
    CypherQuery q = parse(text);
    mark_return_lazy_eligible(q);
    // Finds the last RETURN in the outer clause list. For the UNION case that is the left
    // branch's, as the right branch sits inside the Union clause.
    const ReturnClause* ret = nullptr;
    for (const Clause& c : q.clauses) {
      if (const auto* r = c.as<Clause::Return>()) ret = &r->clause;
    }
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->lazy_eligible, eligible);
  }
}

}  // namespace
}  // namespace optimizer_tests
}  // namespace tarnel::engine::cypher

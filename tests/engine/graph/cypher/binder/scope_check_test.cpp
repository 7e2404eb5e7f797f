/*
 * Tests the variable scope rules of Cypher queries from both sides: texts that must be refused
 * with one exact message and texts that must pass. Most refused texts go through `execute_read`,
 * so the error is seen in the form a caller receives, while most accepted ones are parsed and
 * handed to `check_query_scopes`, which needs no run. The people graph serves those tables. The
 * variable-length relationship tests run on a small chain graph built once and shared, because
 * there the rows of accepted queries are compared too. Messages are compared whole, so a change of
 * wording in the checker must be repeated here.
 */
#include "engine/graph/cypher/binder/scope_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/optimizer/people_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace scope_check_tests {
namespace {

using testing::unlocked_people;

struct Refusal {
  // Only a label for the failure trace; nothing is looked up by it.
  std::string name;
  std::string query;
  // The text without its kind prefix: `expect_refusals` puts "Schema error: " in front to get the
  // formatted form.
  std::string message;
};

// Each query is refused by `execute_read` with the `Schema` error of its first scope fault.
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = execute_read(unlocked_people(), c.query, {});
    // A query that runs has no error to read, so the failure is recorded and the loop moves on to
    // the remaining cases.
    if (result.has_value()) {
      ADD_FAILURE() << "the query ran";
      continue;
    }
    const auto* schema = result.error().as<EngineError::Schema>();
    // Guards the dereferences below. A fatal assertion leaves only this helper: the later cases of
    // the table are skipped, but the calling test goes on with its next statement.
    ASSERT_NE(schema, nullptr) << fmt_engine_error(result.error());
    // One kind covers every refusal sent through this helper, including redeclared imports,
    // clashing columns and sort keys with no single value per group, not just names that were
    // never bound.
    EXPECT_EQ(schema->kind, SchemaErrorKind::UndefinedVariable);
    EXPECT_EQ(schema->message, c.message);
    EXPECT_EQ(fmt_engine_error(result.error()), "Schema error: " + c.message);
  }
}

// Each query passes the scope check.
void expect_sound(const std::vector<std::string>& queries) {
  for (const std::string& text : queries) {
    SCOPED_TRACE(text);
    auto query = tokenize_and_parse(text);
    // Text that does not parse ends the list here, since there are no clauses to check; a scope
    // refusal below is merely recorded and the next text is still tried.
    ASSERT_TRUE(query.has_value()) << fmt_engine_error(query.error());
    auto checked = check_query_scopes(query->clauses, unlocked_people());
    EXPECT_TRUE(checked.has_value()) << checked.error().message;
  }
}

TEST(ScopeCheck, RefusesVariablesUsedOutOfScope) {
  // Each query breaks one boundary. After `WITH a.x AS y` only `y` is left, so `a` is gone; in
  // `UNWIND x AS x` the list is resolved before its variable exists; names bound inside a
  // comprehension, `reduce` or FOREACH end with it. With two faults the earlier clause is
  // reported: `q` in the WHERE, not `r` in the RETURN.
  expect_refusals({
      {"unbound", "MATCH (a) RETURN b", "Undefined variable 'b'"},
      {"dropped by WITH", "MATCH (a) WITH a.x AS y RETURN a", "Undefined variable 'a'"},
      {"unwind of itself", "UNWIND x AS x RETURN x", "Undefined variable 'x'"},
      {"first fault wins", "MATCH (a) WHERE q.x = 1 RETURN r", "Undefined variable 'q'"},
      {"comprehension variable does not leak", "RETURN [x IN [1, 2] | x * 2] AS xs, x",
       "Undefined variable 'x'"},
      {"reduce accumulator does not leak", "RETURN reduce(s = 0, x IN [1] | s + x) AS t, s",
       "Undefined variable 's'"},
      {"exists sees its own pattern only in its WHERE",
       "MATCH (a) WHERE EXISTS { (a)-->(b) WHERE b.age > c.age } RETURN a",
       "Undefined variable 'c'"},
      {"having sees scope and aliases only",
       "MATCH (a) RETURN a.age AS g, count(*) AS c HAVING z > 1", "Undefined variable 'z'"},
      {"map projection base", "MATCH (a) RETURN m {.name} AS p", "Undefined variable 'm'"},
      {"set target", "MATCH (a) SET b.x = 1", "Undefined variable 'b'"},
      {"foreach variable does not leak", "FOREACH (x IN [1, 2] | CREATE (n {v: x})) RETURN x",
       "Undefined variable 'x'"},
  });
}

TEST(ScopeCheck, AcceptsVariablesWhereTheyAreBound) {
  // Counterparts of the refusals above, mostly the same constructs with the name used inside its
  // reach. `WITH *, a.x AS y` keeps `a` beside the new `y`, and HAVING may use both the alias `c`
  // and the matched `a`.
  expect_sound({
      "MATCH (a) WITH *, a.x AS y RETURN a, y",
      "MATCH (a)-->(b) WITH a, b RETURN a, b",
      "UNWIND [1, 2] AS x RETURN x",
      "RETURN [x IN [1, 2] WHERE x > 1 | x * 2] AS xs",
      "RETURN reduce(s = 0, x IN [1, 2] | s + x) AS t",
      "RETURN any(x IN [1, 2] WHERE x > 1) AS some",
      "MATCH (a) WHERE EXISTS { (a)-->(b) WHERE b.age > a.age } RETURN a",
      "MATCH (a) RETURN a.age AS g, count(*) AS c HAVING c > 1 AND a.age > 3",
      "FOREACH (x IN [1, 2] | CREATE (n {v: x}))",
      "MATCH (a) RETURN a {.name, older: a.age + 1} AS p",
  });
}

TEST(ScopeCheck, OrdersAfterAnAggregatingReturnOnlyByWhatEachGroupHasOnce) {
  // After aggregation one row stands for a whole group, so a sort key must have one value per
  // group. The closing hint lists the aliased columns: `a.k AS k, count(*)` offers "(k)", `a.k AS
  // k, count(*) AS c` offers "(k, c)", and a lone `count(*)` leaves the hint out. For `c.x + b.x`
  // the message names `c`, the first in the sort key, although the pattern binds `b` earlier.
  expect_refusals({
      {"aggregate projected under an alias",
       "MATCH (a) RETURN a.k AS k, count(*) AS c ORDER BY count(*)",
       "ORDER BY 'count(*)' cannot be resolved after an aggregating RETURN because that "
       "aggregate is projected as 'c'. Order by the alias instead (`ORDER BY c`)."},
      {"variable outside the grouping keys",
       "MATCH (a)-->(b) RETURN a.k AS k, count(*) ORDER BY b.name",
       "ORDER BY cannot use 'b' after an aggregating RETURN: 'b' is not part of the grouping "
       "keys, so it has no single value per group. Add the sort key to the RETURN list (e.g. "
       "`RETURN ..., b.<property> AS sort_key ORDER BY sort_key`), or order by a projected "
       "column (k)."},
      {"first missing variable in written order",
       "MATCH (a)-->(b)-->(c) RETURN a.k AS k, count(*) ORDER BY c.x + b.x",
       "ORDER BY cannot use 'c' after an aggregating RETURN: 'c' is not part of the grouping "
       "keys, so it has no single value per group. Add the sort key to the RETURN list (e.g. "
       "`RETURN ..., c.<property> AS sort_key ORDER BY sort_key`), or order by a projected "
       "column (k)."},
      {"aggregate the RETURN does not project",
       "MATCH (a)-->(b) RETURN a.k AS k, count(*) ORDER BY sum(a.x)",
       "ORDER BY cannot compute the aggregate 'sum(a.x)' after an aggregating RETURN. Project it "
       "first (e.g. `RETURN ..., sum(a.x) AS sort_key ORDER BY sort_key`), or order by a "
       "projected column (k)."},
      {"no projected column, no hint", "MATCH (a) RETURN count(*) ORDER BY sum(a.x)",
       "ORDER BY cannot compute the aggregate 'sum(a.x)' after an aggregating RETURN. Project it "
       "first (e.g. `RETURN ..., sum(a.x) AS sort_key ORDER BY sort_key`)."},
      {"the record survives SKIP",
       "MATCH (a)-->(b) RETURN a.k AS k, count(*) AS c SKIP 1 ORDER BY b.name",
       "ORDER BY cannot use 'b' after an aggregating RETURN: 'b' is not part of the grouping "
       "keys, so it has no single value per group. Add the sort key to the RETURN list (e.g. "
       "`RETURN ..., b.<property> AS sort_key ORDER BY sort_key`), or order by a projected "
       "column (k, c)."},
  });
  // An aggregate projected without an alias can be repeated as the sort key, whereas one with an
  // alias must be ordered by that alias. Returning `a` itself makes `a.name` usable, and `*` does
  // the same for `b`. The WITH query shows that a following WITH lifts the restriction, which SKIP
  // does not.
  expect_sound({
      "MATCH (a) RETURN a.k AS k, count(*) AS c ORDER BY c",
      "MATCH (a) RETURN a.k AS k, count(*) ORDER BY count(*)",
      "MATCH (a) RETURN a, count(*) ORDER BY a.name",
      "MATCH (a)-->(b) RETURN a.k AS k, count(*) AS c WITH *, 1 AS one ORDER BY b.name RETURN k",
      "MATCH (a)-->(b) RETURN *, count(*) AS c ORDER BY b.name",
  });
}

// A sort key over a grouping key's expression or over a variable an item without an aggregate
// mentions stays sortable once the parser has bound its parts to the columns.
TEST(ScopeCheck, OrdersAfterAGroupingReturnByExpressionsOverItsKeys) {
  // `a AS who` still allows `a.name`, and `a.k AS k` allows `toUpper(a.k)` and `-a.k`; DISTINCT is
  // held to the same rule as an aggregate. In the last query the `n` inside the comprehension is
  // its own variable, while the `n` subtracted after it is the grouping key, so the two must not
  // be confused.
  expect_sound({
      "MATCH (a) RETURN a AS who, count(*) ORDER BY a.name",
      "MATCH (a) RETURN a.k AS k, count(*) ORDER BY toUpper(a.k)",
      "MATCH (a) RETURN a.k AS k, count(*) ORDER BY a.name",
      "MATCH (a) WITH a.k AS k, count(*) AS c ORDER BY -a.k RETURN k",
      "MATCH (a) RETURN DISTINCT a.k AS k ORDER BY toUpper(a.k) DESC",
      "UNWIND [1, 2] AS n RETURN n AS k, count(*) ORDER BY [n IN [0] | n][0] - n",
  });
}

TEST(ScopeCheck, KeepsSubqueriesToTheirImports) {
  // Three borders are tested. Inside the braces only imported names are visible, so `CALL ()`
  // hides `a`, and a union branch without its own leading WITH sees no outer name. An imported
  // name may not be given a new value by a path, an alias or UNWIND. A column coming out, by
  // RETURN or YIELD, may not repeat a name the outer query already has.
  expect_refusals({
      {"unbound import", "MATCH (a) CALL (x) { RETURN 1 AS one } RETURN one",
       "Undefined variable 'x'"},
      {"path named like an import",
       "MATCH (a) CALL (a) { MATCH a = (x)-->() RETURN 1 AS one } RETURN one",
       "Variable `a` is imported by a CALL scope clause and cannot be redeclared inside the "
       "subquery"},
      {"WITH aliasing an import", "MATCH (a) CALL (a) { WITH 1 AS a RETURN a AS b } RETURN b",
       "Variable `a` is imported by a CALL scope clause and cannot be redeclared inside the "
       "subquery"},
      {"UNWIND onto an import", "MATCH (a) CALL (a) { UNWIND [1] AS a RETURN 1 AS one } RETURN one",
       "Variable `a` is imported by a CALL scope clause and cannot be redeclared inside the "
       "subquery"},
      {"column the outer query has", "MATCH (a) CALL (a) { MATCH (a)-->(b) RETURN a } RETURN a",
       "CALL { } subquery returns a column `a` that already exists in the outer scope; rename "
       "the subquery's RETURN alias"},
      {"empty import sees nothing", "MATCH (a) CALL () { RETURN a.name AS n } RETURN n",
       "Undefined variable 'a'"},
      {"yield column the outer query has", "MATCH (score) CALL pagerank() YIELD score RETURN score",
       "CALL procedure YIELD column `score` already exists in the outer scope; rename it with "
       "YIELD ... AS ..."},
      {"legacy union branch without WITH sees no outer name",
       "MATCH (a) CALL { WITH a RETURN a.name AS n UNION MATCH (c) RETURN a.name AS n } "
       "RETURN n",
       "Undefined variable 'a'"},
  });
  // Using an import is not redeclaring it: `MATCH p = (a)-->()` and a plain `WITH a` both pass
  // where `WITH 1 AS a` is refused. `CALL (*)` imports the outer names, renaming a YIELD column
  // avoids the clash, and a union passes once both branches import `a` for themselves.
  expect_sound({
      "MATCH (a) CALL (a) { MATCH p = (a)-->() RETURN 1 AS one } RETURN one",
      "MATCH (a) CALL (a) { WITH a MATCH (a)-->(b) RETURN b } RETURN b",
      "MATCH (a) CALL (*) { MATCH (a)-->(b) RETURN b } RETURN a, b",
      "MATCH (score) CALL pagerank() YIELD score AS s RETURN s",
      "MATCH (a) CALL { WITH a RETURN a.name AS n UNION WITH a RETURN a.age AS n } RETURN n",
  });
}

TEST(ScopeCheck, RefusesANameListedTwiceInACallScope) {
  // The parser refuses this too; plans are built by hand as well.
  auto query = tokenize_and_parse("MATCH (a) CALL (a) { RETURN 1 AS one } RETURN one");
  ASSERT_TRUE(query.has_value()) << fmt_engine_error(query.error());
  // Clause 0 is the MATCH and clause 1 the CALL. Replacing the import after parsing is what lets
  // the repeated name reach the checker.
  query->clauses[1].as<Clause::CallSubquery>()->import = SubqueryImport::Named{{"a", "a"}};
  auto checked = check_query_scopes(query->clauses, unlocked_people());
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, "CALL scope lists variable `a` more than once");
}

// (:A)-[:Y]->(:B)-[:Y]->(:C), nodes 0, 1, 2 with ids 1, 2, 3.
const DirGraph& chain_graph() {
  // Built on first use and then shared by the tests below, which only read it.
  static const std::shared_ptr<DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    for (const std::string type : {"A", "B", "C"}) {
      // Taken before the node is added, so the first node gets id 0 + 1 = 1 while its position is
      // 0.
      const auto id = static_cast<std::int64_t>(g.nodes.size()) + 1;
      g.nodes.push_back(fixtures::ContainerNode{Value::int64(id), Value::string(type), type, {}});
    }
    // Edge ends are positions in `g.nodes`, not ids: 0 to 1 joins A to B, although their ids are 1
    // and 2.
    g.edges.push_back(fixtures::ContainerEdge{0, 1, "Y", {}});
    g.edges.push_back(fixtures::ContainerEdge{1, 2, "Y", {}});
    auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

// A variable-length relationship matches afresh; one whose variable already holds a value would
// answer as if nothing matched, so the query is refused naming the variable.
TEST(ScopeCheck, RefusesAVariableLengthRelationshipOverABoundVariable) {
  const auto message = [](const std::string& name) {
    return "Variable `" + name +
           "` is already defined and cannot be bound again by a variable-length relationship; "
           "bind the relationship to a new variable and compare it with `" +
           name + "` in WHERE";
  };
  // The variable gets its earlier value in a different way in each case: WITH, a previous MATCH,
  // an earlier hop, UNWIND. The hop range makes no difference, since `*`, `*0..1` and a previous
  // `*1..2` are all refused, and OPTIONAL MATCH is refused too instead of giving a row of nulls.
  const std::vector<Refusal> cases = {
      {"list of relationships from an earlier clause",
       "MATCH ()-[r1]->()-[r2]->() WITH [r1, r2] AS rs LIMIT 1 "
       "MATCH (first)-[rs*]->(second) RETURN first, second",
       message("rs")},
      {"path of an earlier match", "MATCH (a)-[r*]->(b) MATCH (b)-[r*]->(c) RETURN c",
       message("r")},
      {"earlier in the same pattern", "MATCH (a)-[r*1..2]->(b)-[r*]->(c) RETURN c", message("r")},
      {"single relationship of an earlier hop", "MATCH (a)-[r]->(b)-[r*0..1]->(c) RETURN c",
       message("r")},
      {"optional match", "MATCH (a)-[r]->(b) OPTIONAL MATCH (b)-[r*]->(c) RETURN c", message("r")},
      {"unwound value", "UNWIND [1] AS r MATCH (a)-[r*]->(b) RETURN b", message("r")},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = execute_read(chain_graph(), c.query, {});
    // Unlike in `expect_refusals`, a query that runs ends the whole test, and the error kind is
    // not compared.
    ASSERT_FALSE(result.has_value());
    const auto* schema = result.error().as<EngineError::Schema>();
    ASSERT_NE(schema, nullptr) << fmt_engine_error(result.error());
    EXPECT_EQ(schema->message, c.message);
  }
}

TEST(ScopeCheck, KeepsVariableLengthRelationshipsOverNewVariables) {
  struct Case {
    std::string name;
    std::string query;
    std::vector<std::string> rows;
  };
  // From A the chain offers one hop to B and two to C, hence lengths 1 and 2. `path*2` needs
  // exactly two hops, which only A to C has. In the last case `r` is fixed to the edge leaving A,
  // so the second MATCH can give only x = A and y = B.
  const std::vector<Case> cases = {
      {"fresh variable",
       "MATCH (first:A)-[rs*]->(second) RETURN second.title, length(rs)",
       {"\"B\" | 1", "\"C\" | 2"}},
      {"new variable beside an earlier list",
       "MATCH ()-[r1]->()-[r2]->() WITH [r1, r2] AS rs LIMIT 1 "
       "MATCH (first)-[path*2]->(second) RETURN first.title, second.title, size(rs)",
       {"\"A\" | \"C\" | 2"}},
      // A single relationship over a bound variable is the matcher's own join.
      {"single relationship over a bound one",
       "MATCH (a:A)-[r]->(b) MATCH (x)-[r]->(y) RETURN x.title, y.title",
       {"\"A\" | \"B\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = execute_read(chain_graph(), c.query, {});
    ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
    std::vector<std::string> rows;
    for (const auto& row : result->rows) {
      std::string line;
      // Strings are rendered with their quotes, so a row reads `"B" | 1`. No column holds a date,
      // so the format argument has no effect here.
      for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
      rows.push_back(line);
    }
    // The queries set no order, so rows are sorted before comparing, and the expected rows must be
    // written in sorted order.
    std::ranges::sort(rows);
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace
}  // namespace scope_check_tests
}  // namespace tarnel::engine::cypher

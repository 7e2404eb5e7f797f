/*
 * Checks the warnings for reading a property that no node of the variable's type has, and how they
 * interact with writes and with the plan cache. Tables pin the text for each clause and the reads
 * that must stay silent. Properties the query itself writes are exempt, which is tested on parsed
 * queries and on a CALL body put together by hand. The cache tests show the two outcomes: a
 * property finding keeps the plan out of the cache, while a label warning is stored and shown
 * again on a hit.
 */
#include "engine/graph/cypher/binder/lint_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/written_properties.h"
#include "tests/engine/graph/cypher/binder/lint_graph.h"

namespace tarnel::engine::cypher {
namespace lint_properties_tests {
namespace {

using lint_testing::cached;
using lint_testing::Case;
using lint_testing::expect_warnings;
using lint_testing::lint_graph;
using lint_testing::lint_lines;
using lint_testing::Outcome;
using lint_testing::read_query;
using lint_testing::stderr_lines;
using Lines = std::vector<std::string>;

// Loaded once and shared; the cache tests load their own graph instead.
const DirGraph& person_graph() {
  static const std::shared_ptr<DirGraph> g = lint_graph();
  return *g;
}

TEST(LintProperties, WarnsAboutPropertiesNoNodeOfTheTypeHas) {
  // Each pair of type and property is reported once, under the clause that reads it first: with
  // c.zip and n.zip in WHERE, the reads in RETURN add nothing. The walk enters function arguments,
  // arithmetic and lists, but not CASE or comprehensions. A variable has a type only while its
  // patterns give it one label; a second label, label alternatives or a later two-label pattern
  // leave it without one, and its reads are not checked.
  const std::vector<Case> cases = {
      {"return",
       "MATCH (n:Person) RETURN n.agee",
       {"RETURN projects property 'agee' which no Person node has \u2014 every value will be "
        "null. Did you mean 'age'?"}},
      {"where then return keeps the first clause",
       "MATCH (n:Person) WHERE n.agee > 3 RETURN n.agee",
       {"WHERE references property 'agee' which no Person node has \u2014 the comparison is null "
        "(always false), so this filters out every row. Did you mean 'age'?"}},
      {"with",
       "MATCH (n:Person) WITH n.agee AS a RETURN a",
       {"WITH projects property 'agee' which no Person node has \u2014 every value will be "
        "null. Did you mean 'age'?"}},
      {"order by",
       "MATCH (n:Person) RETURN n ORDER BY n.agee",
       {"ORDER BY sorts on property 'agee' which no Person node has \u2014 every key is null, so "
        "the sort does nothing. Did you mean 'age'?"}},
      {"with where",
       "MATCH (n:Person) WITH n WHERE n.nick IS NULL RETURN n",
       {"WHERE references property 'nick' which no Person node has \u2014 the comparison is null "
        "(always false), so this filters out every row."}},
      {"function arguments, arithmetic and lists",
       "MATCH (n:Person) RETURN size([toString(-n.x + 1)]) AS s",
       {"RETURN projects property 'x' which no Person node has \u2014 every value will be "
        "null."}},
      {"another type's candidates",
       "MATCH (c:Company) RETURN c.foundd",
       {"RETURN projects property 'foundd' which no Company node has \u2014 every value will be "
        "null. Did you mean 'founded'?"}},
      {"each pair once, in walk order",
       "MATCH (n:Person), (c:Company) WHERE c.zip = 1 AND n.zip = 2 RETURN n.zip, c.zip",
       {"WHERE references property 'zip' which no Company node has \u2014 the comparison is null "
        "(always false), so this filters out every row.",
        "WHERE references property 'zip' which no Person node has \u2014 the comparison is null "
        "(always false), so this filters out every row."}},
      {"built-in properties", "MATCH (n:Person) RETURN n.id, n.title, n.name, n.type", {}},
      {"known property", "MATCH (n:Person) WHERE n.age > 3 RETURN n.age", {}},
      {"inside CASE",
       "MATCH (n:Person) RETURN CASE WHEN n.agee > 1 THEN n.agee ELSE 0 END AS c",
       {}},
      {"inside a comprehension", "MATCH (n:Person) RETURN [x IN [1] | n.agee] AS l", {}},
      {"two labels bind nothing", "MATCH (n:Person:Employee) RETURN n.foo", {}},
      {"label alternatives bind nothing", "MATCH (n:Person|Company) RETURN n.foo", {}},
      {"a later pattern with two labels unbinds",
       "MATCH (n:Person) MATCH (n:Person:Employee) RETURN n.foo",
       {}},
      {"unbound variable", "MATCH (n) RETURN n.foo", {}},
  };
  expect_warnings(person_graph(), cases);
}

TEST(LintProperties, PropertiesTheQueryWritesAreNotReported) {
  struct WriteCase {
    std::string name;
    std::string query;
    Lines expected;
  };
  const std::string finding =
      "RETURN projects property 'nickname' which no Person node has \u2014 every value will be "
      "null.";
  // A write exempts only the same variable and property, so SET n.other or SET m.nickname leaves
  // the finding. SET n += $p exempts all reads of n, since the keys of the map are not known from
  // the text. In the UNION row the write stands after the read and still counts, so writes are
  // gathered from the whole query first.
  const std::vector<WriteCase> cases = {
      {"set property", "MATCH (n:Person) SET n.nickname = 'x' RETURN n.nickname", {}},
      {"set map literal", "MATCH (n:Person) SET n = {nickname: 'x'} RETURN n.nickname", {}},
      {"merge map parameter", "MATCH (n:Person) SET n += $p RETURN n.nickname", {}},
      {"other property written", "MATCH (n:Person) SET n.other = 1 RETURN n.nickname", {finding}},
      {"other variable written",
       "MATCH (n:Person) SET m.nickname = 1 RETURN n.nickname",
       {finding}},
      {"on create of merge",
       "MATCH (n:Person) MERGE (c:Company {name: 'x'}) ON CREATE SET n.nickname = 1 "
       "RETURN n.nickname",
       {}},
      {"foreach body",
       "MATCH (n:Person) FOREACH (x IN [1] | SET n.nickname = x) RETURN n.nickname",
       {}},
      {"union side",
       "MATCH (n:Person) RETURN n.nickname AS v UNION MATCH (n:Person) SET n.nickname = 1 "
       "RETURN 1 AS v",
       {}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through lint_lines and not read_query, so these writing queries are only parsed and
    // linted, never run on the shared graph.
    EXPECT_EQ(lint_lines(person_graph(), c.query), c.expected);
  }
}

TEST(LintProperties, WritesInsideCallBodiesCount) {
  // The parser refuses writes inside CALL { }; a planned body may still carry them.
  auto outer = tokenize_and_parse("MATCH (n:Person) RETURN n.nickname, n.alias");
  auto body = tokenize_and_parse("MATCH (n:Person) SET n.nickname = 1, n += {alias: 2} RETURN n");
  ASSERT_TRUE(outer && body);
  // The body goes between MATCH and RETURN, so the outer query reads n.nickname and n.alias after
  // the call. It is moved from, so body must not be used below.
  outer->clauses.insert(outer->clauses.begin() + 1,
                        Clause::CallSubquery{SubqueryImport::Named{{"n"}}, std::move(*body)});
  WrittenProperties written;
  collect_written_properties(outer->clauses, written);
  // nickname comes from a plain SET and alias from a key of the += map. The two negative checks
  // show that the match needs both the variable and the property.
  EXPECT_TRUE(written.covers("n", "nickname"));
  EXPECT_TRUE(written.covers("n", "alias"));
  EXPECT_FALSE(written.covers("n", "age"));
  EXPECT_FALSE(written.covers("m", "nickname"));
  // Person has neither nickname nor alias, so without the writes in the body both reads in RETURN
  // would be findings.
  EXPECT_TRUE(lint_query(*outer, person_graph(), {}).unknown_properties.empty());
}

TEST(LintProperties, AGraphWithoutTypesGetsNoFindings) {
  const DirGraph empty = new_graph();
  // The first query would get label, relationship type and property warnings on a graph with
  // types. The second has a label of the usual graph, which this one does not know either.
  for (const std::string query : {"MATCH (n:Persn)-[:LIKES]->(m) WHERE n.agee = 'x' RETURN n.zzz",
                                  "MATCH (n:Person) RETURN n.agee"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(lint_lines(empty, query), Lines{});
  }
}

TEST(LintProperties, ATypeWhoseMetadataListsNoPropertyAcceptsEveryRead) {
  // Person has an entry with no properties, which is taken as nothing known, so n.anything passes.
  // Company lists name, so its list counts as complete and c.anything is reported.
  const auto graph =
      lint_graph({R"("node_type_metadata":{"Person":{},"Company":{"name":"string"}})"});
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(lint_lines(*graph, "MATCH (n:Person), (c:Company) RETURN n.anything, c.anything"),
            (Lines{"RETURN projects property 'anything' which no Company node has \u2014 every "
                   "value will be null."}));
}

TEST(LintProperties, AQueryWithAPropertyFindingIsNotCachedAndWarnsAgain) {
  const auto graph = lint_graph();
  const std::string text = "MATCH (n:Person) RETURN n.agee";
  const Lines expected = {
      "RETURN projects property 'agee' which no Person node has \u2014 every value will be null. "
      "Did you mean 'age'?"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Outcome r = read_query(*graph, text);
    ASSERT_TRUE(r.warnings.has_value()) << r.error;
    EXPECT_EQ(*r.warnings, expected);
    EXPECT_EQ(r.stderr_text, stderr_lines(expected));
    // Checked after each run: the plan is absent after the first, so the warning of the second
    // comes from linting the query again.
    EXPECT_FALSE(cached(*graph, text));
  }
}

TEST(LintProperties, PatternWarningsAreCachedAndShownAgainOnAHit) {
  const auto graph = lint_graph();
  const std::string text = "MATCH (n:Persn) RETURN n";
  const Lines expected = {
      "MATCH references unknown node label 'Persn' \u2014 the graph has no such type, so this "
      "pattern returns no rows. Did you mean 'Person'?"};
  const Outcome first = read_query(*graph, text);
  ASSERT_TRUE(first.warnings.has_value()) << first.error;
  EXPECT_EQ(*first.warnings, expected);
  // Must come after the first read, which is what puts the plan into the cache. This makes the
  // second read a hit, and it has to bring the same warning to the result and to standard error.
  EXPECT_TRUE(cached(*graph, text));
  const Outcome second = read_query(*graph, text);
  ASSERT_TRUE(second.warnings.has_value()) << second.error;
  EXPECT_EQ(*second.warnings, expected);
  EXPECT_EQ(second.stderr_text, stderr_lines(expected));
}

}  // namespace
}  // namespace lint_properties_tests
}  // namespace tarnel::engine::cypher

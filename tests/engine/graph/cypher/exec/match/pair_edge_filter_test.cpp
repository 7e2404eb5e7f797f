/*
 * Checks which EXISTS tests can be lifted out of a WHERE condition and turned into plain edge
 * filters between two nodes of the pattern. The helper parses a full query, finds its condition,
 * calls split_pair_edge_filters and renders the filters and the remainder as a short text. The
 * table then lists forms that qualify and forms that must stay untouched.
 */
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace pair_edge_filter_tests {
namespace {

// The filters ("a>b" for a kept edge, "!a>b" for a kept absence, "<" and "-" for the other
// directions) and whether a rest is left, of "MATCH <pattern> WHERE <condition>"; "none" when
// nothing is taken out.
std::string split_of(const std::string& pattern, const std::string& condition) {
  auto query = tokenize_and_parse("MATCH " + pattern + " WHERE " + condition + " RETURN 1");
  EXPECT_TRUE(query.has_value()) << condition;
  if (!query) return "unparsed";
  // The clause, and later the condition, point into the parsed query, which therefore has to stay
  // alive until the end of the function.
  const MatchClause& match = std::get<Clause::Match>(query->clauses.front().kind).clause;
  const Predicate* where = match.where_clause ? &match.where_clause->predicate : nullptr;
  // The condition may sit inside the MATCH clause or stand as a clause of its own, so both places
  // are searched.
  for (const Clause& clause : query->clauses) {
    if (const auto* w = clause.as<Clause::Where>()) where = &w->clause.predicate;
  }
  EXPECT_NE(where, nullptr);
  if (where == nullptr) return "no condition";
  const auto split = split_pair_edge_filters(*where, match.patterns.front().elements);
  if (!split) return "none";
  std::string out;
  for (const PairEdgeFilter& f : split->filters) {
    const char* arrow = f.direction == PatternDirection::Outgoing   ? ">"
                        : f.direction == PatternDirection::Incoming ? "<"
                                                                    : "-";
    // The ends are printed in the order the filter holds them. For (b)<-[:D]-(a) the text is
    // "b<a", not the equivalent "a>b".
    out += std::string(f.joined ? "" : "!") + f.near + arrow + f.far + " ";
  }
  return out + (split->rest ? "+rest" : "alone");
}

TEST(SplitPairEdgeFilters, TakesOutOnlyPlainEdgeTestsBetweenPatternNodes) {
  const std::string hop = "(a)-[:R]->(b)";
  struct Case {
    const char* name;
    std::string pattern;
    std::string condition;
    std::string expected;
  };
  // A test can be taken out when it is joined to the rest by AND, since each part must then hold
  // by itself; under an OR, a row failing the edge test could still pass. The other refusals need
  // more than the presence of an edge between two known nodes, such as a label, a property, a
  // bound relationship or a third node.
  const std::vector<Case> cases = {
      {"exists", hop, "EXISTS { MATCH (a)-[:D]->(b) }", "a>b alone"},
      {"not exists", hop, "NOT EXISTS { MATCH (a)-[:D]->(b) }", "!a>b alone"},
      {"backwards and undirected", hop, "EXISTS { (b)<-[:D]-(a) } AND EXISTS { (a)-[:D|E]-(b) }",
       "b<a a-b alone"},
      {"beside another condition", hop, "a.x > 1 AND NOT EXISTS { (b)-->(a) } AND b.y = 2",
       "!b>a +rest"},
      {"under an OR", hop, "EXISTS { (a)-[:D]->(b) } OR a.x > 1", "none"},
      {"a node outside the pattern", hop, "EXISTS { (a)-[:D]->(c) }", "none"},
      {"a labelled node", hop, "EXISTS { (a)-[:D]->(b:L) }", "none"},
      {"a relationship variable", hop, "EXISTS { (a)-[r:D]->(b) }", "none"},
      {"a relationship property", hop, "EXISTS { (a)-[:D {k: 1}]->(b) }", "none"},
      {"a variable length", hop, "EXISTS { (a)-[:D*1..2]->(b) }", "none"},
      {"a subquery WHERE", hop, "EXISTS { (a)-[:D]->(b) WHERE a.x = 1 }", "none"},
      {"two patterns", hop, "EXISTS { (a)-[:D]->(b), (b)-[:D]->(a) }", "none"},
      {"a longer subquery pattern", hop, "EXISTS { (a)-[:D]->(b)-[:D]->(a) }", "none"},
      {"a pattern of one node", "(a)", "EXISTS { (a)-[:D]->(a) }", "none"},
      {"a self-loop", hop, "EXISTS { (b)-[:D]->(b) }", "b>b alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_of(c.pattern, c.condition), c.expected);
  }
}

}  // namespace
}  // namespace pair_edge_filter_tests
}  // namespace tarnel::engine::cypher

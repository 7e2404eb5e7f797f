/*
 * Tests how a pattern is taken out of a query in two stages: its tokens are cut out and rewritten
 * as text, and that text is then parsed into nodes and edges. The first test looks at the text
 * alone; the others run whole queries through tokenize_and_parse and inspect the tree or the
 * error. Since the text is read again, a rewritten name or number must keep its meaning, which
 * explains the interest in backticks, booleans and floats.
 */
#include "engine/graph/cypher/parser/pattern_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/parser/tree_text.h"

namespace tarnel::engine::cypher {
namespace pattern_parser_tests {
namespace {

using testing::parse_error_head;

Parser parser_for(const std::string& text) {
  auto r = tokenize(text);
  EXPECT_TRUE(r.has_value());
  return Parser(std::move(r->tokens), r->keyword_spellings);
}

// Shared by two tests: expected is the cut-out text in one and the error message in the other.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(PatternParser, CutsPatternText) {
  // A keyword or boolean word gets backticks as a label or key, yet a boolean value is written
  // plainly: {flag: TRUE} gives {flag:true}, {TRUE: 1} gives {`TRUE`:1}. 2.0 keeps its fraction
  // because a bare 2 would be read back as an integer. Commas and pipes end the pattern outside
  // its brackets but not inside, so (a), (b) stops after (a) while (n:True|FALSE) stays whole. An
  // unmatched closing parenthesis ends it too and is left for the caller, as shortestPath(...)
  // needs.
  const Case cases[] = {
      {"compact text", "(a:Person {name: 'Al'})-[:KNOWS*2..]->(b) RETURN b",
       "(a:Person{name:'Al'})-[:KNOWS*2..]->(b)"},
      {"keyword label", "(n:Order)", "(n:`Order`)"},
      {"keyword spelling kept", "(n:order {Set: 1})", "(n:`order`{`Set`:1})"},
      {"true value", "(n {flag: TRUE})", "(n{flag:true})"},
      {"true label", "(n:True|FALSE)", "(n:`True`|`FALSE`)"},
      {"true key", "(n {TRUE: 1})", "(n{`TRUE`:1})"},
      {"null label", "(n:Null)", "(n:`Null`)"},
      {"string quoting", "(n {s: 'it\\'s a \\\\ b'})", "(n{s:'it\\'s a \\\\ b'})"},
      {"integral float stays float", "(n {x: 2.0, y: 1.5})", "(n{x:2.0,y:1.5})"},
      {"parameter", "(n {x: $p})-[:$t]->()", "(n{x:$p})-[:$t]->()"},
      {"odd names are backticked",
       "(n:`a:b`)-[:`my type`]->(:`Stra\xC3\x9F"
       "e`)",
       "(n:`a:b`)-[:`my type`]->(:`Stra\xC3\x9F"
       "e`)"},
      {"ends at comma", "(a), (b)", "(a)"},
      {"ends at pipe", "(a)-->(b) | x", "(a)-->(b)"},
      {"ends at semicolon", "(a); RETURN a", "(a)"},
      {"ends at closing paren", "(a)-->(b)) x", "(a)-->(b)"},
      {"ends at clause word", "(a) FILTER a.x", "(a)"},
      {"ends at and", "(a)-->(b) AND x", "(a)-->(b)"},
      {"ends at order by", "(a) ORDER BY a", "(a)"},
      {"order as name outside by", "(a:Order)", "(a:`Order`)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parser p = parser_for(c.input);
    auto text = collect_pattern_text(p);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST(PatternParser, MatchClauses) {
  // Renders the first element of the first pattern. The text must open with MATCH, as clause 0 is
  // read as one. A parse failure is recorded and gives an empty string, so that no missing result
  // is read.
  auto node_of = [](const std::string& text) {
    auto r = tokenize_and_parse(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : fmt_engine_error(r.error()));
    if (!r) return std::string();
    return debug_string(r->clauses[0].as<Clause::Match>()->clause.patterns[0].elements[0]);
  };
  // The backticks survive the rewriting, so a:b arrives as one label and not as label a with extra
  // label b.
  EXPECT_EQ(node_of("MATCH (n:`a:b`) RETURN n"),
            "Node(NodePattern { variable: Some(\"n\"), node_type: Some(\"a:b\"), extra_labels: "
            "[], alt_labels: None, properties: None, label_params: [] })");
  EXPECT_EQ(node_of("MATCH (n:`Stra\xC3\x9F"
                    "e`) RETURN n"),
            "Node(NodePattern { variable: Some(\"n\"), node_type: Some(\"Stra\xC3\x9F"
            "e\"), "
            "extra_labels: [], alt_labels: None, properties: None, label_params: [] })");
  EXPECT_EQ(node_of("MATCH (n:Order {flag: TRUE, x: 2.0}) RETURN n"),
            "Node(NodePattern { variable: Some(\"n\"), node_type: Some(\"Order\"), extra_labels: "
            "[], alt_labels: None, properties: Some({\"flag\": Equals(Boolean(true)), \"x\": "
            "Equals(Float64(2.0))}), label_params: [] })");

  auto r = tokenize_and_parse("MATCH p = shortestPath((a)-[*]-(b)) RETURN p");
  ASSERT_TRUE(r.has_value());
  const auto& m = r->clauses[0].as<Clause::Match>()->clause;
  ASSERT_EQ(m.path_assignments.size(), 1u);
  EXPECT_EQ(debug_string(m.path_assignments[0]),
            "PathAssignment { variable: \"p\", pattern_index: 0, is_shortest_path: true, "
            "all_shortest: false }");
  auto all = tokenize_and_parse("MATCH p = ALLSHORTESTPATHS((a)-[*]-(b)) RETURN p");
  ASSERT_TRUE(all.has_value());
  EXPECT_TRUE(all->clauses[0].as<Clause::Match>()->clause.path_assignments[0].all_shortest);
  auto named = tokenize_and_parse("MATCH p = (a)-->(b), (c) RETURN p");
  ASSERT_TRUE(named.has_value());
  // p names the first of two patterns, and with no shortest-path function around it the flag stays
  // false.
  const auto& nm = named->clauses[0].as<Clause::Match>()->clause;
  EXPECT_EQ(nm.patterns.size(), 2u);
  EXPECT_FALSE(nm.path_assignments[0].is_shortest_path);
}

TEST(PatternParser, ExistsFormSpacesPieces) {
  auto r = tokenize_and_parse("MATCH (a) WHERE EXISTS { (a)-->(b {t: -5}) } RETURN a");
  ASSERT_TRUE(r.has_value()) << fmt_engine_error(r.error());
  // WHERE is a clause of its own after MATCH, hence index 1.
  const auto& exists = r->clauses[1].as<Clause::Where>()->clause.predicate.as<Predicate::Exists>();
  ASSERT_NE(exists, nullptr);
  // Elements run node, edge, node, so index 2 is the node b. Its -5 has to come out as one
  // negative integer even though this form puts spaces between the pieces.
  EXPECT_EQ(debug_string(exists->patterns[0].elements[2]),
            "Node(NodePattern { variable: Some(\"b\"), node_type: None, extra_labels: [], "
            "alt_labels: None, properties: Some({\"t\": Equals(Int64(-5))}), label_params: [] })");
}

TEST(PatternParser, Errors) {
  // The wording tells which stage failed: "Unexpected token in MATCH pattern" comes from cutting
  // out the text, "Pattern parse error" from parsing it. The text quoted after "in" shows how the
  // two forms join their pieces: (a)(b) for MATCH, ( a ) ( b ) for EXISTS. In the last case the
  // pattern ends at RETURN, just where the closing parenthesis of shortestPath is required.
  const Case cases[] = {
      {"trailing input", "MATCH (a)(b) RETURN a",
       "Pattern parse error: unexpected trailing input after pattern: LParen (in (a)(b))"},
      {"reversed range", "MATCH (a)-[*3..1]->(b) RETURN a",
       "Pattern parse error: Invalid variable-length range *3..1: minimum hop count (3) exceeds "
       "maximum (1). Use *1..3 instead."},
      {"reserved label", "MATCH (n:Limit) RETURN n",
       "Unexpected token in MATCH pattern: LIMIT \u2014 a reserved keyword; backtick it "
       "(`limit`) to use it as a name"},
      {"null value", "MATCH (n {x: NULL}) RETURN n",
       "Unexpected token in MATCH pattern: NULL \u2014 a reserved keyword; backtick it (`null`) "
       "to use it as a name"},
      {"operator in map", "MATCH (n {name: 'a' + 'b'}) RETURN n",
       "Unexpected token in MATCH pattern: +"},
      {"empty pattern", "MATCH RETURN 1", "Expected a pattern in MATCH clause"},
      {"exists operator", "MATCH (a) WHERE EXISTS { (a {x: 1 + 2}) } RETURN a",
       "Unexpected token in EXISTS pattern: +"},
      {"exists trailing", "MATCH (a) WHERE EXISTS { (a)(b) } RETURN a",
       "Pattern parse error in EXISTS: unexpected trailing input after pattern: LParen (in ( a ) "
       "( b ))"},
      {"shortest without paren close", "MATCH p = shortestPath((a)-->(b) RETURN p",
       "Expected RParen, found Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_error_head(c.input), c.expected);
  }
}

}  // namespace
}  // namespace pattern_parser_tests
}  // namespace tarnel::engine::cypher

/*
 * Moves WHERE conditions on single nodes into the MATCH pattern and checks both the changed
 * pattern and the condition left behind. The push helper computes the inputs from the clause list,
 * splits the predicate into a plan, applies that plan to the patterns and renders the outcome as
 * text. The written helper renders a query without any rewriting, which supplies the expected
 * texts. Separate tests cover the literal prefix taken from regular expressions, the success flag
 * of the apply step, the check for a WHERE that repeats its pattern, and the collection of outer
 * names.
 */
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/optimizer/pass_runner.h"

namespace tarnel::engine::cypher {
namespace where_pushdown_tests {
namespace {

using testing::parse_query;

// Splits the WHERE after the MATCH at `match_index` with inputs built from the clause list,
// applies the plan to the MATCH's patterns, and renders (patterns, residual).
struct Pushed {
  // Rendered after the plan has been applied, with several patterns joined without a separator.
  std::string patterns;
  // Holds the text "none" when every condition was absorbed by the pattern.
  std::string residual;
  // The value returned by apply_pushdown; it is false when a bound, or an equality to a variable,
  // found no place in the patterns.
  bool complete = false;
  PushdownPlan plan;
};

Pushed push(std::string_view text, const QueryParams& params = {}) {
  CypherQuery q = parse_query(text);
  // Stops at the clause directly before the first WHERE, which has to be a MATCH for the lines
  // below to work.
  std::size_t i = 0;
  while (i + 1 < q.clauses.size() && !q.clauses[i + 1].is<Clause::Where>()) ++i;
  const Predicate& where = q.clauses.at(i + 1).as<Clause::Where>()->clause.predicate;
  MatchClause& match = q.clauses[i].as<Clause::Match>()->clause;
  const NodeBindings bindings = match_node_bindings(match.patterns);
  Pushed out;
  // The split has to come before apply_pushdown, because the inline pairs must describe the
  // pattern as written. Read afterwards, they would also contain the conditions just pushed and
  // claim those properties.
  out.plan = split_pushable_predicates(
      where, bindings, outer_node_variables(q.clauses, i, bindings),
      projected_names_before(q.clauses, i), params, inline_property_pairs(match.patterns));
  out.complete = apply_pushdown(match.patterns, out.plan);
  for (const Pattern& p : match.patterns) out.patterns += debug_string(p);
  out.residual = out.plan.residual ? debug_string(*out.plan.residual) : "none";
  return out;
}

// The patterns and WHERE of `text` as written.
Pushed written(std::string_view text) {
  CypherQuery q = parse_query(text);
  Pushed out;
  // Finds the MATCH the same way as push does, so the text needs a WHERE even where only the
  // patterns matter. That is why the expected patterns below end in `WHERE true`.
  std::size_t i = 0;
  while (i + 1 < q.clauses.size() && !q.clauses[i + 1].is<Clause::Where>()) ++i;
  for (const Pattern& p : q.clauses[i].as<Clause::Match>()->clause.patterns) {
    out.patterns += debug_string(p);
  }
  const auto* where = q.clauses.at(i + 1).as<Clause::Where>();
  out.residual = where ? debug_string(where->clause.predicate) : "none";
  return out;
}

TEST(WherePushdown, MovesSingleNodeConditionsIntoThePattern) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected_patterns;  // a MATCH written with the pushed conditions inline
    const char* expected_residual;  // a WHERE condition, or nullptr for none
  };
  // Each property of a node can take one equality. With `n.a = 1 AND n.a = 2` the first goes into
  // the pattern and the second stays in the WHERE, which then rejects every row as it should; an
  // inline {name: 'Ann'} claims name in the same way before any condition is looked at. Conditions
  // that cannot be pushed must come back exactly as written.
  const std::vector<Case> cases = {
      {"two equalities", "MATCH (n:Person) WHERE n.name = 'Ann' AND n.age = 30 RETURN n",
       "MATCH (n:Person {name: 'Ann', age: 30}) WHERE true RETURN n", nullptr},
      {"literal on the left", "MATCH (n) WHERE 'Ann' = n.name RETURN n",
       "MATCH (n {name: 'Ann'}) WHERE true RETURN n", nullptr},
      {"id of the node", "MATCH (n) WHERE id(n) = 7 RETURN n",
       "MATCH (n {id: 7}) WHERE true RETURN n", nullptr},
      {"an inline name is claimed", "MATCH (n {name: 'Ann'}) WHERE n.name = 'Bob' RETURN n",
       "MATCH (n {name: 'Ann'}) WHERE true RETURN n", "n.name = 'Bob'"},
      {"first equality wins", "MATCH (n) WHERE n.a = 1 AND n.a = 2 RETURN n",
       "MATCH (n {a: 1}) WHERE true RETURN n", "n.a = 2"},
      {"not pushable", "MATCH (n) WHERE n.a = 1 OR n.b = 2 RETURN n",
       "MATCH (n) WHERE true RETURN n", "n.a = 1 OR n.b = 2"},
      {"not equal", "MATCH (n) WHERE n.a <> 1 RETURN n", "MATCH (n) WHERE true RETURN n",
       "n.a <> 1"},
      {"regex without a literal prefix", "MATCH (n) WHERE n.name =~ '.*A' RETURN n",
       "MATCH (n) WHERE true RETURN n", "n.name =~ '.*A'"},
      {"negation", "MATCH (n) WHERE NOT n.a = 1 RETURN n", "MATCH (n) WHERE true RETURN n",
       "NOT n.a = 1"},
      {"list with a variable", "MATCH (n) WHERE n.status IN ['a', x] RETURN n",
       "MATCH (n) WHERE true RETURN n", "n.status IN ['a', x]"},
      {"same-clause node property", "MATCH (n), (m) WHERE n.x = m.y RETURN n",
       "MATCH (n), (m) WHERE true RETURN n", "n.x = m.y"},
      {"empty string prefix", "MATCH (n) WHERE n.name STARTS WITH '' RETURN n",
       "MATCH (n) WHERE true RETURN n", "n.name STARTS WITH ''"},
      {"missing parameter", "MATCH (n) WHERE n.name = $who RETURN n",
       "MATCH (n) WHERE true RETURN n", "n.name = $who"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pushed got = push(c.query);
    EXPECT_EQ(got.patterns, written(c.expected_patterns).patterns);
    // Wraps the bare condition in a query so that it is parsed and rendered just like the residual
    // it is compared with.
    const std::string residual =
        c.expected_residual
            ? written(std::string("MATCH (n) WHERE ") + c.expected_residual + " RETURN n").residual
            : "none";
    EXPECT_EQ(got.residual, residual);
  }
}

TEST(WherePushdown, WritesTheMatcherKinds) {
  QueryParams params;
  params.emplace("who", Value::string("Ann"));
  params.emplace("list", Value::list({Value::string("a"), Value::string("b")}));

  // An equality and a bound on different properties both leave the WHERE, each through its own
  // list in the plan.
  const Pushed mixed = push("MATCH (n:Person) WHERE n.name = 'Ann' AND n.age > 30 RETURN n");
  EXPECT_EQ(mixed.residual, "none");
  EXPECT_EQ(mixed.plan.equalities.size(), 1U);
  EXPECT_EQ(mixed.plan.bounds.size(), 1U);
  EXPECT_NE(mixed.patterns.find("GreaterThan"), std::string::npos);

  const Pushed literal_list = push("MATCH (n) WHERE n.status IN ['a', 'b'] RETURN n");
  EXPECT_EQ(literal_list.residual, "none");
  ASSERT_EQ(literal_list.plan.memberships.size(), 1U);
  EXPECT_EQ(literal_list.plan.memberships.front().values.size(), 2U);

  const Pushed bounds = push("MATCH (n) WHERE n.age > 30 AND n.age <= 40 RETURN n");
  EXPECT_TRUE(bounds.complete);
  EXPECT_EQ(bounds.residual, "none");
  // Builds the merged range by hand: `n.age > 30 AND n.age <= 40` becomes one condition with 30
  // excluded and 40 included, as the flags false and true say.
  NodePattern range;
  range.variable = "n";
  range.properties = PropertyConditions{
      {"age", PropertyCondition::Range{Value::int64(30), false, Value::int64(40), true}}};
  EXPECT_EQ(bounds.patterns, debug_string(Pattern{{range}}));

  // A property has room for one lower bound, so `n.age > 30` is pushed and the tighter `n.age >
  // 35` remains to be tested.
  const Pushed second = push("MATCH (n) WHERE n.age > 30 AND n.age > 35 RETURN n");
  EXPECT_EQ(second.residual, written("MATCH (n) WHERE n.age > 35 RETURN n").residual);
  ASSERT_EQ(second.plan.bounds.size(), 1U);
  EXPECT_EQ(second.plan.bounds.front().op, ComparisonOp::GreaterThan);

  // `30 < n.age` is stored as age greater than 30, with the operator turned round to put the
  // property on the left.
  const Pushed mirrored = push("MATCH (n) WHERE 30 < n.age RETURN n");
  ASSERT_EQ(mirrored.plan.bounds.size(), 1U);
  EXPECT_EQ(mirrored.plan.bounds.front().op, ComparisonOp::GreaterThan);

  const Pushed param = push("MATCH (n) WHERE n.name = $who RETURN n", params);
  ASSERT_EQ(param.plan.equalities.size(), 1U);
  EXPECT_EQ(param.residual, "none");

  // Unlike the literal list above, a list from a parameter is pushed and also kept in the WHERE,
  // there as an InLiteralSet.
  const Pushed listed = push("MATCH (n) WHERE n.status IN $list RETURN n", params);
  ASSERT_EQ(listed.plan.memberships.size(), 1U);
  ASSERT_TRUE(listed.plan.residual.has_value());
  EXPECT_TRUE(listed.plan.residual->is<Predicate::InLiteralSet>());

  // The prefix narrows the pattern, but the full condition stays in the WHERE as well.
  const Pushed prefix = push("MATCH (n) WHERE n.name STARTS WITH 'A' RETURN n");
  ASSERT_EQ(prefix.plan.string_matchers.size(), 1U);
  EXPECT_EQ(prefix.residual, written("MATCH (n) WHERE n.name STARTS WITH 'A' RETURN n").residual);
  EXPECT_NE(prefix.patterns.find("StartsWith"), std::string::npos);

  // Here m comes from an earlier MATCH, so its property is known when n is matched. The same
  // comparison with m in the same MATCH stays in the WHERE, as the table above shows.
  const Pushed outer = push("MATCH (m) MATCH (n) WHERE n.x = m.y RETURN n");
  ASSERT_EQ(outer.plan.node_property_equalities.size(), 1U);
  EXPECT_EQ(outer.plan.node_property_equalities.front().other_variable, "m");
  EXPECT_TRUE(outer.complete);
  EXPECT_EQ(outer.residual, "none");

  // The loop variable i is a projected name, not a node, so the comparison lands in
  // variable_equalities and is rendered as EqualsVar.
  const Pushed unwound = push("UNWIND [1, 2] AS i MATCH (n) WHERE n.uid = i RETURN n");
  ASSERT_EQ(unwound.plan.variable_equalities.size(), 1U);
  EXPECT_EQ(unwound.plan.variable_equalities.front().other, "i");
  EXPECT_NE(unwound.patterns.find("EqualsVar"), std::string::npos);
}

// A regular expression stays in the WHERE and pushes the literal text every whole match of it
// starts with, only where that text is known and the pattern compiles, and only for a pair no
// other conjunct claims.
TEST(WherePushdown, PushesTheLiteralPrefixOfARegex) {
  QueryParams params;
  params.emplace("pattern", Value::string("ab(c|d)"));
  struct Case {
    const char* where;
    const char* prefix;  // the pushed STARTS WITH text, or nullptr for none
  };
  // A quantifier that allows zero repeats takes its character out of the prefix: `ab*c` gives "a",
  // since "ac" matches too. With `ab+c` one b is certain, so "ab" is kept, and the counted form
  // `ab{2}c` settles for the shorter "a". A top-level alternative such as `ab|cd` has no shared
  // start, and a case-insensitive flag anywhere rules the prefix out.
  const std::vector<Case> cases = {
      {"n.name =~ 'A.*'", "A"},
      {"n.name =~ 'prefix-(a|b|c|d)(-.*)?'", "prefix-"},
      {"n.name =~ 'ab*c'", "a"},
      {"n.name =~ 'abc?(d|e)'", "ab"},
      {"n.name =~ 'ab+c'", "ab"},
      {"n.name =~ 'ab{2}c'", "a"},
      {"n.name =~ 'a\\\\.b.*'", "a.b"},  // an escaped dot
      {"n.name =~ 'a\\.b.*'", "a"},      // the text's own escape leaves a bare dot
      {"n.name =~ '\u00e9t\u00e9-.*'", "\xC3\xA9t\xC3\xA9-"},
      {"n.name =~ $pattern", "ab"},
      {"n.name =~ '(?i)abc'", nullptr},
      {"n.name =~ 'a(?i)bc'", nullptr},
      {"n.name =~ 'ab|cd'", nullptr},
      {"n.name =~ ''", nullptr},
      {"n.name =~ '.*abc'", nullptr},
      {"n.name =~ 'abc)'", nullptr},  // does not compile: its error must meet every text
      {"n.name =~ $missing", nullptr},
      {"n.name =~ m.name", nullptr},
      {"'abc' =~ n.name", nullptr},
      {"NOT n.name =~ 'abc.*'", nullptr},
      {"n.name =~ 'abc.*' OR n.age = 1", nullptr},
      {"n.name =~ 'abc.*' AND n.name = 'abcd'", nullptr},
      {"n.name = 'abcd' AND n.name =~ 'abc.*'", nullptr},
      {"n.name STARTS WITH 'a' AND n.name =~ 'abc.*'", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Pushed got = push(std::string("MATCH (n), (m) WHERE ") + c.where + " RETURN n", params);
    std::vector<std::string> prefixes;
    for (const PushedStringMatch& s : got.plan.string_matchers) {
      if (const auto* starts = std::get_if<PropertyCondition::StartsWith>(&s.matcher.kind)) {
        prefixes.push_back(starts->text);
      }
    }
    // Comparing the whole list also catches a second prefix: in the last case the explicit STARTS
    // WITH claims name, so only "a" may appear and not "abc".
    EXPECT_EQ(prefixes, c.prefix ? std::vector<std::string>{c.prefix} : std::vector<std::string>{});
    // The regular expression itself is always tested still.
    EXPECT_NE(got.residual.find("RegexMatch"), std::string::npos) << got.residual;
  }
  // An inline value claims the property just as an equality in the WHERE does, so no prefix is
  // pushed.
  const Pushed inline_name = push("MATCH (n {name: 'abcd'}) WHERE n.name =~ 'abc.*' RETURN n");
  EXPECT_TRUE(inline_name.plan.string_matchers.empty());
}

TEST(WherePushdown, ApplyReportsBoundsItCouldNotPlace) {
  CypherQuery q = parse_query("MATCH (n {age: 3}) RETURN n");
  auto& patterns = q.clauses.front().as<Clause::Match>()->clause.patterns;
  PushdownPlan plan;
  // The pattern already fixes age to 3, which leaves no room for a bound on the same property, and
  // the apply step has to report that.
  plan.bounds.push_back({"n", "age", ComparisonOp::GreaterThan, Value::int64(1)});
  EXPECT_FALSE(apply_pushdown(patterns, plan));
  PushdownPlan elsewhere;
  // No node here is called m, so this equality is placed nowhere either, yet the result is still
  // true.
  elsewhere.equalities.push_back({"m", "age", Value::int64(1)});
  EXPECT_TRUE(apply_pushdown(patterns, elsewhere))
      << "only bounds and equalities to variables count";
}

TEST(WhereRestatesPattern, AcceptsOnlyConditionsAlreadyInline) {
  struct Case {
    const char* query;
    bool restates;
  };
  // The WHERE is redundant only if each of its conjuncts is an equality the pattern already holds
  // with the same value. `n.age >= 30` and `STARTS WITH 'A'` do follow from the inline values but
  // are not accepted, and one extra conjunct such as `n.x <> 1` is enough for a no. Inline
  // properties the WHERE does not mention are fine.
  const std::vector<Case> cases = {
      {"MATCH (n:Person {age: 30}) WHERE n.age = 30 RETURN n", true},
      {"MATCH (n:Person {age: 30}) WHERE n.age = 31 RETURN n", false},
      {"MATCH (n:Person {age: 30}) WHERE n.age >= 30 RETURN n", false},
      {"MATCH (n:Person {age: 30, name: 'A'}) WHERE n.age = 30 RETURN n", true},
      {"MATCH (n:Person) WHERE n.age = 30 RETURN n", false},
      {"MATCH (n:Person {age: 30}) WHERE n.age = 30 AND n.x <> 1 RETURN n", false},
      {"MATCH (n:Person {name: 'A'}) WHERE n.name STARTS WITH 'A' RETURN n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    CypherQuery q = parse_query(c.query);
    const auto& patterns = q.clauses.front().as<Clause::Match>()->clause.patterns;
    const Predicate& where = q.clauses[1].as<Clause::Where>()->clause.predicate;
    EXPECT_EQ(where_restates_pattern(where, patterns, {}), c.restates);
  }
}

TEST(WherePushdownInputs, CollectOuterNodesAndProjectedNames) {
  CypherQuery q = parse_query(
      "MATCH (a)-->(b) WITH a, b.x AS x UNWIND [1] AS i OPTIONAL MATCH (c) MATCH (a)-->(d) "
      "RETURN d");
  // Index 4 is the last MATCH, after MATCH, WITH, UNWIND and OPTIONAL MATCH.
  const auto& match = q.clauses[4].as<Clause::Match>()->clause;
  const NodeBindings bindings = match_node_bindings(match.patterns);
  ASSERT_EQ(bindings.size(), 2U);
  // The nodes matched earlier are a, b and c; a drops out because this MATCH binds it again. b is
  // listed even though the WITH does not carry it on.
  EXPECT_EQ(outer_node_variables(q.clauses, 4, bindings), (NameSet{"b", "c"}));
  // Projected names come from the WITH items and the UNWIND alias, so c, which only a MATCH
  // introduced, is absent.
  EXPECT_EQ(projected_names_before(q.clauses, 4), (NameSet{"a", "x", "i"}));
}

}  // namespace
}  // namespace where_pushdown_tests
}  // namespace tarnel::engine::cypher

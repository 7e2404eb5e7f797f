/*
 * Covers the handling of query parameters in a parsed query before it is run. Parameters used as
 * labels or relationship types are written into the clauses in place, or the step fails with a
 * message that names the parameter. Successful cases are compared by rendered text with a query
 * that has the names written out. Further tests collect the parameter names of whole clauses and
 * check a single property condition for a parameter that was not supplied.
 */
#include "engine/graph/cypher/binder/dynamic_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace dynamic_labels_tests {
namespace {

// Each call gives the test a tree of its own to change. A parse failure is reported with the query
// text and yields an empty query.
CypherQuery parse(std::string_view text) {
  auto q = tokenize_and_parse(text);
  EXPECT_TRUE(q.has_value()) << text;
  return q ? std::move(*q) : CypherQuery{};
}

// Also requires that the error carries no source position. Another kind of error gives a
// placeholder text, so the caller's comparison fails without a null pointer being read.
std::string message_of(const EngineError& e) {
  const auto* x = e.as<EngineError::CypherExecution>();
  EXPECT_NE(x, nullptr);
  if (x == nullptr) return "<not CypherExecution>";
  EXPECT_FALSE(x->position.has_value());
  return x->message;
}

struct ResolveCase {
  std::string name;
  std::string text;
  QueryParams params;
  std::string same_as;  // the query it must plan like; empty when it fails
  // The loop picks its branch by this field: empty means that resolution must succeed and same_as
  // is compared.
  std::string error;
};

TEST(ResolveQueryParameters, WritesLabelAndTypeParametersIntoThePlan) {
  const QueryParams none;
  // A value of the wrong type is refused, not converted: the integer 5 does not become the label
  // "5". In {id: $b, name: $a} both parameters are missing and $b is written first, yet $a is
  // reported because the smallest name wins. A missing $p in RETURN is no error at this step, and
  // the clause stays as written.
  const std::vector<ResolveCase> cases = {
      {"node label",
       "MATCH (n:$lab) RETURN n",
       {{"lab", Value::string("Person")}},
       "MATCH (n:Person) RETURN n",
       ""},
      {"second label",
       "MATCH (n:A:$x) RETURN n",
       {{"x", Value::string("B")}},
       "MATCH (n:A:B) RETURN n",
       ""},
      {"alternative keeps the first label",
       "MATCH (n:A|$x) RETURN n",
       {{"x", Value::string("B")}},
       "MATCH (n:A|B) RETURN n",
       ""},
      {"relationship type",
       "MATCH ()-[r:$t]->() RETURN r",
       {{"t", Value::string("KNOWS")}},
       "MATCH ()-[r:KNOWS]->() RETURN r",
       ""},
      {"label test in WHERE",
       "MATCH (n) WHERE n:$l RETURN n",
       {{"l", Value::string("P")}},
       "MATCH (n) WHERE n:P RETURN n",
       ""},
      {"inside EXISTS",
       "MATCH (n) WHERE EXISTS { (n)-[:$t]->() } RETURN n",
       {{"t", Value::string("R")}},
       "MATCH (n) WHERE EXISTS { (n)-[:R]->() } RETURN n",
       ""},
      {"inside a UNION side",
       "RETURN 1 AS x UNION MATCH (n:$l) RETURN 2 AS x",
       {{"l", Value::string("Q")}},
       "RETURN 1 AS x UNION MATCH (n:Q) RETURN 2 AS x",
       ""},
      {"CREATE label", "CREATE (n:$l)", {{"l", Value::string("P")}}, "CREATE (n:P)", ""},
      {"SET and REMOVE labels",
       "MATCH (n) SET n:$a REMOVE n:$b",
       {{"a", Value::string("X")}, {"b", Value::string("Y")}},
       "MATCH (n) SET n:X REMOVE n:Y",
       ""},
      {"not a string",
       "MATCH (n:$lab) RETURN n",
       {{"lab", Value::int64(5)}},
       "",
       "Parameter $lab is used as a label or relationship type, so it must be a string, but a "
       "Int64 was supplied."},
      {"missing label parameter", "MATCH (n:$lab) RETURN n", none, "",
       "Missing parameter: $lab (used as a label or relationship type)"},
      {"missing type parameter",
       "MATCH ()-[r:$t]->() RETURN r",
       {{"x", Value::null()}},
       "",
       "Missing parameter: $t (used as a label or relationship type)"},
      {"smallest missing map parameter", "MATCH (n {id: $b, name: $a}) RETURN n", none, "",
       "Missing parameter: $a"},
      {"a read parameter is not checked here", "RETURN $p", none, "RETURN $p", ""},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    CypherQuery q = parse(c.text);
    auto resolved = resolve_query_parameters(q.clauses, c.params);
    if (c.error.empty()) {
      // The streamed message is evaluated only when the assertion fails, so error() is not read on
      // a successful result.
      ASSERT_TRUE(resolved.has_value()) << fmt_engine_error(resolved.error());
      EXPECT_EQ(render_clauses(q.clauses), render_clauses(parse(c.same_as).clauses));
    } else {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(message_of(resolved.error()), c.error);
    }
  }
}

// A supplied text is taken as it is, so node_type holds a value and is not nullopt. The list of
// label parameters must be empty afterwards, which shows that nothing is left to resolve on the
// node.
TEST(ResolveQueryParameters, AnEmptyTextBecomesAnEmptyLabel) {
  CypherQuery q = parse("MATCH (n:$lab) RETURN n");
  ASSERT_TRUE(resolve_query_parameters(q.clauses, {{"lab", Value::string("")}}).has_value());
  const auto& match = q.clauses[0].as<Clause::Match>()->clause;
  const NodePattern* node = match.patterns[0].elements[0].node();
  EXPECT_EQ(node->node_type, std::optional<std::string>(""));
  EXPECT_TRUE(node->label_params.empty());
}

// Resolution goes clause by clause and does not roll back. $x is written as A before the missing
// $y stops the work, so after a failure the clauses may be partly changed and are not the query as
// it was parsed.
TEST(ResolveQueryParameters, ClausesBeforeTheFailureKeepTheirLabels) {
  CypherQuery q = parse("MATCH (a:$x) MATCH (b:$y) RETURN a");
  ASSERT_FALSE(resolve_query_parameters(q.clauses, {{"x", Value::string("A")}}).has_value());
  EXPECT_EQ(q.clauses[0].as<Clause::Match>()->clause.patterns[0].elements[0].node()->node_type,
            std::optional<std::string>("A"));
}

// The parameters are spread over nested places: $k sits in an EXISTS pattern, $lo in a list
// comprehension's filter and $w in a COUNT inside a CALL body. Byte order puts "list" before "lo",
// since i comes before o, and "w" before "when", since a prefix sorts first.
TEST(CollectParameterNames, FindsEveryParameterAtAnyDepthInByteOrder) {
  const CypherQuery q = parse(
      "MATCH (n {id: $b})-[:$t]->(m) WHERE n.x = $a AND EXISTS { (n)-->({k: $k}) } "
      "WITH n, [x IN $list WHERE x > $lo | x] AS xs "
      "UNWIND $u AS u "
      "CALL { WITH n RETURN COUNT { (n)-[:R {w: $w}]->() } AS c } "
      "RETURN $c, n.y, CASE WHEN $when THEN 1 END ORDER BY $d SKIP $e LIMIT $f");
  ParameterNameSet names;
  // One set is passed through all clauses, and each call adds to it without clearing what earlier
  // clauses gave.
  for (const Clause& clause : q.clauses) collect_parameter_names(clause, names);
  const std::vector<std::string> expected = {"a",    "b",  "c", "d", "e", "f",   "k",
                                             "list", "lo", "t", "u", "w", "when"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
}

// Labels can be parameters in four spots here: a WHERE test, a created node, a SET item and a
// REMOVE item. In the FOREACH only the list is a parameter; the loop variable x must not appear
// among the names.
TEST(CollectParameterNames, CoversWritingClausesAndLabelItems) {
  const CypherQuery q = parse(
      "MATCH (n) WHERE n:$l1 CREATE (m:$l2 {p: $v})-[:$t2]->(n) SET n.x = $sx, n:$l3 "
      "REMOVE n:$l4 FOREACH (x IN $each | SET n.y = x)");
  ParameterNameSet names;
  for (const Clause& clause : q.clauses) collect_parameter_names(clause, names);
  const std::vector<std::string> expected = {"each", "l1", "l2", "l3", "l4", "sx", "t2", "v"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
}

// The answer is the missing name itself, or nullopt when nothing is missing. An Equals condition
// holds its value already, so it needs no parameter even when none are supplied.
TEST(MissingMatcherParameter, NamesOnlyAnAbsentEqualsParameter) {
  const QueryParams with_a = {{"a", Value::int64(3)}};
  EXPECT_EQ(missing_matcher_parameter(PropertyCondition::EqualsParam{"a"}, with_a), std::nullopt);
  EXPECT_EQ(missing_matcher_parameter(PropertyCondition::EqualsParam{"a"}, {}),
            std::optional<std::string>("a"));
  EXPECT_EQ(missing_matcher_parameter(PropertyCondition::Equals{Value::int64(3)}, {}),
            std::nullopt);
}

}  // namespace
}  // namespace dynamic_labels_tests
}  // namespace tarnel::engine::cypher

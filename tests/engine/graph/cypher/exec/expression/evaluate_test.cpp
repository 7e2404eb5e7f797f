/*
 * Evaluates expressions given as Cypher text and compares the debug text of the value, or the
 * error's message, with the expected one. A text is wrapped in a RETURN clause, parsed, and
 * evaluated against a row; the Evaluation class prepares that row along with a graph, parameters
 * and an executor. The tests of deadlines and collection limits build their own executors instead,
 * with an empty row. Since debug texts are compared, the kind of a value counts too: Int64(1) does
 * not pass for String("1").
 */
#include "engine/graph/cypher/exec/expression/evaluate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace evaluate_tests {
namespace {

using scan_test::Backend;

// The expression of "RETURN <text> AS v".
Expression parse_expression(const std::string& text) {
  auto query = tokenize_and_parse("RETURN " + text + " AS v");
  EXPECT_TRUE(query.has_value()) << text;
  // The failed parse is already reported with its text; the null literal lets the remaining cases
  // run, so a mismatch on the same case follows from the parse error.
  if (!query) return Expression::Literal{Value::null()};
  // Copies the expression out, since the parsed query ends with this function.
  return std::get<Clause::Return>(query->clauses.front().kind).clause.items.front().expression;
}

// An executor over the scan fixture (node 0: Person id 7 "Ada"; 1: City id 7 "Paris"; 2: Person
// id 8 "Bob") whose Person type declares `code` its id field, and a row that binds n to node 0.
class Evaluation {
 public:
  explicit Evaluation(Backend backend = Backend::Memory)
      : graph_(scan_test::make_graph(backend, dir_)) {
    (*graph_->id_field_aliases)["Person"] = "code";
    params_.emplace("p", Value::int64(5));
    // The one 64-bit integer whose negation does not fit in 64 bits, used to provoke the overflow
    // error.
    params_.emplace("min", Value::int64(std::numeric_limits<std::int64_t>::min()));
    params_.emplace("nan", Value::float64(std::numeric_limits<double>::quiet_NaN()));
    params_.emplace("d", Value::date_time(*make_date(2024, 3, 10)));
    params_.emplace("ninety_minutes", Value::duration(Duration{0, 0, 5400}));
    params_.emplace("year_two_months", Value::duration(Duration{14, 0, -90}));
    executor_ = new_cypher_executor(*graph_, params_, Deadline::none());
    bindings_insert_node(row.node_bindings, "n", 0);
    bindings_insert_node(row.node_bindings, "m", 2);
    // s reads as a map and t does not. That decides their properties: s.a gives 1, while t.len
    // gives the whole string back, as does s.b, a key that the map lacks.
    bindings_insert_value(row.projected, "s", Value::string("{a: 1}"));
    bindings_insert_value(row.projected, "t", Value::string("abc"));
    bindings_insert_value(row.projected, "x", Value::int64(5));
    bindings_insert_value(row.projected, "d", Value::date_time(*make_date(2024, 3, 10)));
    bindings_insert_value(row.projected, "pt", Value::point(59.9, 10.75));
    bindings_insert_edge(row.edge_bindings, "r", EdgeBinding{0, 2, 0});
    bindings_insert_path(row.path_bindings, "path", PathBinding{{}, 3, 0});
  }

  // The debug text of the value, or "error: " and the execution error's message.
  std::string eval(const std::string& text) const {
    const EvalResult result = evaluate_expression(*executor_, parse_expression(text), row);
    if (result) return debug_string(*result);
    // An execution error gives its bare message, which keeps the tables short. The tests that call
    // fmt_engine_error themselves expect the same kind of error with "Cypher execution error: " in
    // front.
    const auto* execution = result.error().as<EngineError::CypherExecution>();
    return "error: " +
           (execution != nullptr ? execution->message : fmt_engine_error(result.error()));
  }

  const CypherExecutor& executor() const { return *executor_; }

  // Open to the tests, which add or shadow names after construction; eval reads the row as it
  // stands at the call.
  ResultRow row;

 private:
  // The order of these members matters. The graph is made in dir_, and the executor is made from
  // the graph and the parameters, so dir_ must be constructed first and executor_ destroyed first.
  fixtures::FixtureDir dir_;
  std::unique_ptr<DirGraph> graph_;
  QueryParams params_;
  std::unique_ptr<CypherExecutor> executor_;
};

struct Case {
  std::string text;
  std::string want;
};

void expect_all(const Evaluation& e, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(e.eval(c.text), c.want);
  }
}

TEST(EvaluateExpression, ReadsLiteralsParametersAndVariables) {
  const Evaluation e;
  // A missing parameter is an error, but an unbound variable is null. Integer arithmetic reports
  // overflow and division by zero, while 7.0 / 0 gives null. The remainder takes the sign of the
  // dividend, so -7 % 2 is -1. A repeated map key keeps its last value, and adding null to a list
  // appends it instead of making the result null.
  expect_all(
      e, {
             {"$p", "Int64(5)"},
             {"$q", "error: Missing parameter: $q"},
             {"unbound", "Null"},
             {"x", "Int64(5)"},
             {"-$min",
              "error: Integer overflow in negation: -(-9223372036854775808) is outside the 64-bit "
              "integer range"},
             {"-'a'", "Null"},
             {"-(0.0)", "Float64(-0.0)"},
             {"{a: 1, a: 2}", "Map(PropMap([(\"a\", Int64(2))]))"},
             {"[1, 'a', null]", "List([Int64(1), String(\"a\"), Null])"},
             {"1 IS NULL", "Boolean(false)"},
             {"null IS NULL", "Boolean(true)"},
             {"9223372036854775807 + 1",
              "error: Integer overflow in addition: 9223372036854775807 + 1 is outside the 64-bit "
              "integer range"},
             {"7 / 0", "error: Integer division by zero"},
             {"7.0 / 0", "Null"},
             {"-7 % 2", "Int64(-1)"},
             {"'a' + 1.0", "String(\"a1.0\")"},
             {"[1] + null", "List([Int64(1), Null])"},
             {"1 || 2", "String(\"12\")"},
         });
}

TEST(EvaluateExpression, ProjectedValuesShadowBindings) {
  Evaluation e;
  // The constructor has already bound n to node 0, so a lookup that tried the node bindings first
  // would return the node.
  bindings_insert_value(e.row.projected, "n", Value::string("projected"));
  EXPECT_EQ(e.eval("n"), "String(\"projected\")");
}

TEST(EvaluateExpression, ResolvesBoundElements) {
  const Evaluation e;
  const std::string node = e.eval("n");
  // Checks the kind and the name alone, so that the test does not depend on the other fields that
  // a node prints.
  EXPECT_TRUE(node.starts_with("Node(")) << node;
  EXPECT_NE(node.find("\"Ada\""), std::string::npos) << node;
  const std::string removed = e.eval("r");
  EXPECT_TRUE(removed.starts_with("Relationship(")) << removed;
  const std::string path = e.eval("path");
  EXPECT_TRUE(path.starts_with("Path(")) << path;
}

TEST(EvaluateExpression, IndexesAndSlicesLists) {
  const Evaluation e;
  // A negative index counts from the end: in a list of three, -1 is the last element and -4 lies
  // before the first, which gives null just as index 3 does. A slice includes its start, excludes
  // its end and is cut to the list's length, so [0..99] returns the three elements there are. A
  // null index gives null, but a null slice bound is an error, and slicing null itself gives an
  // empty list.
  expect_all(
      e, {
             {"[1, 2, 3][-1]", "Int64(3)"},
             {"[1, 2, 3][3]", "Null"},
             {"[1, 2, 3][-4]", "Null"},
             {"'[10, 20]'[1]", "Int64(20)"},
             {"'abc'[0]", "Null"},
             {"[1][null]", "Null"},
             {"[1][1.5]", "error: List index must be an integer, got Float64(1.5)"},
             {"{a: 1}['a']", "Int64(1)"},
             {"{a: 1}['b']", "Null"},
             {"5['a']", "error: String index requires a map, node, or relationship; got Int64(5)"},
             {"[1, 2, 3, 4][1..3]", "List([Int64(2), Int64(3)])"},
             {"[1, 2, 3][-2..]", "List([Int64(2), Int64(3)])"},
             {"[1, 2, 3][2..1]", "List([])"},
             {"[1, 2, 3][0..99]", "List([Int64(1), Int64(2), Int64(3)])"},
             {"[1, 2][null..1]", "error: Slice start must be integer, got Null"},
             {"[1, 2][0..'x']", "error: Slice end must be integer, got String(\"x\")"},
             {"null[0..1]", "List([])"},
             {"labels(n)[0]", "String(\"Person\")"},
         });
}

// The source list of a comprehension is evaluated before its variable is bound. In the nested case
// the outer x is 1 and then 2, so the inner lists are [1, 6] and [2, 7], and the filter x > 2
// leaves [6] and [7]. In size(...) + x the comprehension keeps one element and the row's own x is
// 5, which gives 6.
TEST(EvaluateExpression, WalksListsWithTheirOwnVariables) {
  const Evaluation e;
  // A comprehension over null or over text that is no list gives an empty list, but any() over
  // null gives null. A null answer for one element leaves all() undecided, while a single true
  // settles any(). CASE matches by three-valued equality: 1 matches 1.0, but null does not match
  // null, and neither does [1, null] match its equal. The ELSE branch with 1 / 0 is not evaluated
  // once a WHEN has matched.
  expect_all(
      e, {
             {"[x IN [1, 2, 3] WHERE x > 1 | x * 10]", "List([Int64(20), Int64(30)])"},
             {"[x IN null | x]", "List([])"},
             {"[x IN 'abc' | x]", "List([])"},
             {"[y IN '[1, 2]' | y + x]", "List([Int64(6), Int64(7)])"},
             // Each element takes the variable's place in turn; the outer x is the row's again
             // after the comprehension, and a nested one over the same name binds its own.
             {"[y IN ['a', t, null, 'b'] WHERE y = t OR y = 'b']",
              "List([String(\"abc\"), String(\"b\")])"},
             {"size([x IN [1, 2, 3] WHERE x = 2]) + x", "Int64(6)"},
             {"[x IN [1, 2] | [x IN [x, x + 5] WHERE x > 2]]",
              "List([List([Int64(6)]), List([Int64(7)])])"},
             {"[x IN [x, 'x'] WHERE x = 'x' | t]", "List([String(\"abc\")])"},
             {"any(x IN [] WHERE x > 0)", "Boolean(false)"},
             {"all(x IN [] WHERE x > 0)", "Boolean(true)"},
             {"all(x IN [1, null] WHERE x > 0)", "Null"},
             {"any(x IN [null, 2] WHERE x > 1)", "Boolean(true)"},
             {"any(x IN null WHERE x > 0)", "Null"},
             {"none(x IN [1, 2] WHERE x > 1)", "Boolean(false)"},
             {"single(x IN [1, 2, 3] WHERE x > 1)", "Boolean(false)"},
             {"single(x IN [1, 2, 3] WHERE x > 2)", "Boolean(true)"},
             {"reduce(s = 0, x IN [1, 2, 3] | s + x)", "Int64(6)"},
             {"reduce(s = 7, x IN [] | s + x)", "Int64(7)"},
             {"CASE 1 WHEN 1.0 THEN 'a' END", "String(\"a\")"},
             {"CASE null WHEN null THEN 1 ELSE 2 END", "Int64(2)"},
             {"CASE [1, null] WHEN [1, null] THEN 1 ELSE 2 END", "Int64(2)"},
             {"CASE WHEN 1 = null THEN 1 END", "Null"},
             {"CASE WHEN 1 < 2 THEN 'yes' ELSE 1 / 0 END", "String(\"yes\")"},
             {"r {.name, extra: 1}", "Null"},
             {"n {.code, extra: 1}", "Map(PropMap([(\"code\", Int64(7)), (\"extra\", Int64(1))]))"},
         });
}

// A filter that compares the comprehension's variable with a literal keeps what the same
// comparison under NOT NOT keeps (which the evaluator walks with a row per element), for every
// operator, either order, values of every kind, a long list held by the row and a failing regex.
TEST(EvaluateExpression, ComparesElementsWithALiteralAsTheFilterWould) {
  Evaluation e;
  std::vector<Value> long_list;
  for (std::int64_t i = 0; i < 100; ++i) {
    // The order of the tests settles the overlaps: 35 becomes null and not a string, 21 the string
    // "21" and not a float, and 9 the float 2.25.
    long_list.push_back(i % 5 == 0   ? Value::null()
                        : i % 7 == 0 ? Value::string(std::to_string(i))
                        : i % 3 == 0 ? Value::float64(static_cast<double>(i) / 4)
                                     : Value::int64(i - 50));
  }
  bindings_insert_value(e.row.projected, "long", Value::list(std::move(long_list)));
  const std::vector<std::string> lists = {
      "[1, 2, 2.0, 3.5, -1, null, 'a', 'b', 'bc', true, false, [1], [2, null], {a: 1}, $nan]",
      "long", "null", "[]", "'[1, 2, 3]'"};
  const std::vector<std::string> literals = {"2",    "2.0", "'b'",  "null",
                                             "true", "[1]", "$nan", "'[0-9]+'"};
  for (const std::string& list : lists) {
    for (const std::string op : {"=", "<>", "<", "<=", ">", ">=", "=~"}) {
      for (const std::string& literal : literals) {
        for (const bool element_left : {true, false}) {
          const std::string comparison =
              element_left ? "x " + op + " " + literal : literal + " " + op + " x";
          SCOPED_TRACE(list + " / " + comparison);
          // The right-hand side is the reference. Negating twice changes no answer, since null
          // stays null, so a difference in the kept elements comes from how the bare comparison is
          // evaluated.
          EXPECT_EQ(e.eval("[x IN " + list + " WHERE " + comparison + "]"),
                    e.eval("[x IN " + list + " WHERE NOT NOT (" + comparison + ")]"));
        }
      }
    }
  }
  EXPECT_EQ(e.eval("[x IN ['a'] WHERE x =~ '(']"), e.eval("[x IN ['a'] WHERE NOT NOT x =~ '(']"));
  // The comparison above would also hold if both spellings wrongly gave the same list, so this
  // line makes sure that the pattern, which does not compile, is reported as an error.
  EXPECT_TRUE(e.eval("[x IN ['a'] WHERE x =~ '(']").starts_with("error: "));
  // 18 elements pass: 13 integers, i - 50 for i from 71 to 97, and 5 floats, i / 4 for 81, 87, 93,
  // 96 and 99. The nulls and strings cannot be ordered against 20 and drop out.
  EXPECT_EQ(e.eval("size([x IN long WHERE x > 20])"), "Int64(18)");
}

// A variable that holds a node as a value (a node renamed through WITH, or unwound from a list)
// projects like a bound node; a projected value of any other kind still projects to null, and a
// projected value shadows a node binding of the same name.
// A list walked element by element stops with the query: past the deadline a long reduce, list
// comprehension or quantifier fails as the query's time-out, and a short one still answers.
TEST(EvaluateExpression, LongListWalksStopAtTheDeadline) {
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(Backend::Memory, dir);
  QueryParams params;
  const auto numbers = [](std::int64_t count) {
    std::vector<Value> list;
    for (std::int64_t i = 1; i <= count; ++i) list.push_back(Value::int64(i));
    return Value::list(std::move(list));
  };
  params.emplace("long", numbers(5000));
  // One element fewer than the 4,096 steps after which a walk reads the stop conditions, so the
  // passed deadline goes unnoticed; the list of 5,000 crosses that step. The sum expected below is
  // 4095 × 4096 / 2 = 8,386,560.
  params.emplace("short", numbers(4095));
  // Already past when the executor is made, so the outcome depends on the length of the list and
  // not on the speed of the machine.
  const auto late =
      new_cypher_executor(*graph, params, Deadline::after(std::chrono::nanoseconds(-1)));
  const ResultRow row;
  const auto eval = [&](const std::string& text) {
    const EvalResult result = evaluate_expression(*late, parse_expression(text), row);
    return result ? debug_string(*result) : "error: " + fmt_engine_error(result.error());
  };
  const std::string timed_out = "error: Cypher execution error: " + std::string(kQueryTimeoutText);
  EXPECT_EQ(eval("reduce(s = 0, i IN $long | s + i)"), timed_out);
  EXPECT_EQ(eval("size([i IN $long WHERE i > 0 | i * 2])"), timed_out);
  EXPECT_EQ(eval("all(i IN $long WHERE i > 0)"), timed_out);
  EXPECT_EQ(eval("reduce(s = 0, i IN $short | s + i)"), "Int64(8386560)");
  EXPECT_EQ(eval("size([i IN $short | i])"), "Int64(4095)");
  EXPECT_EQ(eval("all(i IN $short WHERE i > 0)"), "Boolean(true)");
}

// A list that takes in another list twice doubles with every step of a reduce; past 256 MiB of
// values ([$quarter, $quarter, $quarter, $quarter] holds 4 × (2^21 + 2)) the result is refused
// instead of growing the process until an allocation fails.
TEST(EvaluateExpression, ListBuildersRefuseAResultAboveTheCollectionLimit) {
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(Backend::Memory, dir);
  QueryParams params;
  // Has 2^21 + 1 elements and counts as one more, for itself, wherever another list takes it in.
  params.emplace("quarter", Value::list(std::vector<Value>((std::size_t{1} << 21) + 1)));
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const ResultRow row;
  const auto eval = [&](const std::string& text) {
    const EvalResult result = evaluate_expression(*executor, parse_expression(text), row);
    return result ? debug_string(*result) : "error: " + fmt_engine_error(result.error());
  };
  // A value counts as 32 bytes, so 256 MiB is 2^23 = 8,388,608 values. Four quarters make
  // 8,388,616, which is 8 values or 256 bytes too many.
  const std::string limit =
      " would materialize 8388616 items (268435712 bytes), exceeding the "
      "256 MiB collection safety limit";
  EXPECT_EQ(eval("size([$quarter, $quarter, $quarter, $quarter])"),
            "error: Cypher execution error: List literal" + limit);
  EXPECT_EQ(eval("size([i IN range(1, 4) | $quarter])"),
            "error: Cypher execution error: List comprehension" + limit);
  // The left operand adds its 2,097,153 elements without a list around them, and the other three
  // quarters count 2,097,154 apiece, which makes 8,388,615, one fewer than in the cases above.
  EXPECT_EQ(eval("size($quarter + [$quarter] + [$quarter, $quarter])"),
            "error: Cypher execution error: List concatenation would materialize 8388615 items "
            "(268435680 bytes), exceeding the 256 MiB collection safety limit");
  // Three quarters stay below the limit. size() counts the top level, here 3, whereas the limit
  // counts the nested values too.
  EXPECT_EQ(eval("size([$quarter, $quarter, $quarter])"), "Int64(3)");
  EXPECT_EQ(eval("size([i IN range(1, 3) | $quarter])"), "Int64(3)");
  EXPECT_EQ(eval("size($quarter + [$quarter])"), "Int64(2097154)");
}

// reduce(m = {}, x IN range(1, k) | {a: m, b: m}) is k + 1 maps in memory but 2^(k+1) - 1
// values as expanded, which every walk over it meets. Past the collection limit (k = 23) the map
// is refused as it is built, as a list of that size is; a map that repeats one map inside another
// list or a collected list counts as expanded too.
TEST(EvaluateExpression, MapsThatRepeatAMapCountAsExpanded) {
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(Backend::Memory, dir);
  const QueryParams params;
  const auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const ResultRow row;
  const auto eval = [&](const std::string& text) {
    const EvalResult result = evaluate_expression(*executor, parse_expression(text), row);
    return result ? debug_string(*result) : "error: " + fmt_engine_error(result.error());
  };
  // The 40 steps are not completed: step 23 would give 2^24 - 1 = 16,777,215 values, the count in
  // the message, and is refused.
  const std::string doubled = "reduce(m = {}, x IN range(1, 40) | {a: m, b: m})";
  // Holds 2^22 - 1 = 4,194,303 values as expanded, so two of these fit under the limit and a third
  // does not: 3 × 4,194,303 = 12,582,909.
  const std::string half = "reduce(m = {}, y IN range(1, 21) | {a: m, b: m})";
  const std::string refused =
      "error: Cypher execution error: Map literal would materialize 16777215 items (536870880 "
      "bytes), exceeding the 256 MiB collection safety limit";
  EXPECT_EQ(eval("toString(" + doubled + ")"), refused);
  // The refusal has to come through as an error; IS NULL must not turn it into an answer.
  EXPECT_EQ(eval(doubled + ".a IS NULL"), refused);
  EXPECT_EQ(eval(doubled + " = " + doubled), refused);
  EXPECT_EQ(eval("size(reduce(l = [], x IN range(1, 3) | l + [" + half + "]))"),
            "error: Cypher execution error: List concatenation would materialize 12582909 items "
            "(402653088 bytes), exceeding the 256 MiB collection safety limit");
  EXPECT_EQ(eval("size([x IN range(1, 3) | " + half + "])"),
            "error: Cypher execution error: List comprehension would materialize 12582909 items "
            "(402653088 bytes), exceeding the 256 MiB collection safety limit");
  // At the limit: 2^23 - 1 values.
  EXPECT_EQ(eval("size(keys(reduce(m = {}, x IN range(1, 22) | {a: m, b: m})))"), "Int64(2)");
  // Two halves make 8,388,606 values, two fewer than the 2^23 that fill 256 MiB.
  EXPECT_EQ(eval("size(reduce(l = [], x IN range(1, 2) | l + [" + half + "]))"), "Int64(2)");
  // A small case that shows the shape: after two steps the map has 2^3 - 1 = 7 values, and the
  // text writes the shared inner map out twice.
  EXPECT_EQ(eval("toString(reduce(m = {}, x IN range(1, 2) | {a: m, b: m}))"),
            "String(\"{a: {a: {}, b: {}}, b: {a: {}, b: {}}}\")");
}

// An equality or a text form of a value that expands to more than 4,096 values reads the stop
// conditions before it walks, since the loop around it reads them only every 4,096 steps.
TEST(EvaluateExpression, WalksOverLargeMapsStopAtTheDeadline) {
  fixtures::FixtureDir dir;
  const auto graph = scan_test::make_graph(Backend::Memory, dir);
  const QueryParams params;
  const auto late =
      new_cypher_executor(*graph, params, Deadline::after(std::chrono::nanoseconds(-1)));
  const ResultRow row;
  const auto eval = [&](const std::string& text) {
    const EvalResult result = evaluate_expression(*late, parse_expression(text), row);
    return result ? debug_string(*result) : "error: " + fmt_engine_error(result.error());
  };
  const std::string timed_out = "error: Cypher execution error: " + std::string(kQueryTimeoutText);
  // Over a written list: range() itself reads the stop conditions.
  const auto doubled = [](int k) {
    // Spells the list out as 1, 2, ..., k, so that building the map takes k steps of the reduce
    // and no call that could stop first.
    std::string steps;
    for (int i = 1; i <= k; ++i) steps += (i > 1 ? ", " : "") + std::to_string(i);
    return "reduce(m = {}, x IN [" + steps + "] | {a: m, b: m})";
  };
  // 2^23 - 1 values, just under the collection limit, so the map is built and not refused. The
  // reduce takes 22 steps, too few for its own stop check, which leaves the comparison or the text
  // form to report the time-out.
  const std::string large = doubled(22);
  const std::string above = doubled(12);  // 8,191 values
  EXPECT_EQ(eval(large + " = " + large), timed_out);
  EXPECT_EQ(eval(large + " <> " + large), timed_out);
  EXPECT_EQ(eval("toString(" + large + ")"), timed_out);
  EXPECT_EQ(eval("toString(" + above + ")"), timed_out);
  // Either list has a single element, so it is the expanded size of the map inside that brings the
  // check on.
  EXPECT_EQ(eval("[" + above + "] = [" + above + "]"), timed_out);
  const std::string below = doubled(10);  // 2,047 values
  EXPECT_EQ(eval(below + " = " + below), "Boolean(true)");
  // The empty map prints 2 characters, and a step prints the previous text twice plus 10 more for
  // the braces, keys and separators. That gives 12 × 2^k - 10 characters, or 12,278 for k = 10.
  EXPECT_EQ(eval("size(toString(" + below + "))"), "Int64(12278)");
}

TEST(EvaluateExpression, ProjectsNodesHeldAsValues) {
  Evaluation e;
  // Evaluating m turns the node binding into a value that can be stored under another name, which
  // is projected below like the node itself.
  const EvalResult node = evaluate_expression(e.executor(), parse_expression("m"), e.row);
  ASSERT_TRUE(node.has_value());
  bindings_insert_value(e.row.projected, "renamed", *node);
  bindings_insert_value(e.row.projected, "ref", Value::node_ref(0));
  bindings_insert_value(e.row.projected, "map",
                        Value::map(prop_map_from_pairs({{"name", Value::string("m")}})));
  // The graph has nodes 0 to 2, so this reference leads to no node and its projection is null
  // rather than an error.
  bindings_insert_value(e.row.projected, "gone", Value::node_ref(99));
  expect_all(e, {
                    {"renamed {.name, extra: 1}",
                     "Map(PropMap([(\"extra\", Int64(1)), (\"name\", String(\"Bob\"))]))"},
                    {"ref {.name}", "Map(PropMap([(\"name\", String(\"Ada\"))]))"},
                    {"map {.name}", "Null"},
                    {"x {.name}", "Null"},
                    {"gone {.name}", "Null"},
                });
  bindings_insert_value(e.row.projected, "n", Value::string("projected"));
  EXPECT_EQ(e.eval("n {.name}"), "Null");
}

// The lists and connectives show where evaluation stops: 1 IN [1, 1 / 0] has its answer before it
// reaches the division, while 2 has to go on and meets the error. AND and OR skip the right side
// once the left decides, but XOR needs both.
TEST(EvaluateExpression, AnswersConditionsInThreeValues) {
  const Evaluation e;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; converted to one it would equal
  // 2^53, so the false answer requires an exact comparison. Comparisons with NaN are false, except
  // <>, whereas ordering a string against a number is null and stays null under NOT. A label test
  // on an unbound variable is false and not null, so its negation is true. A regex has to match
  // the whole string, as 'xab' shows.
  expect_all(e, {
                    {"9007199254740993 = 9007199254740992.0", "Boolean(false)"},
                    {"1 = 1.0", "Boolean(true)"},
                    {"$nan = $nan", "Boolean(false)"},
                    {"$nan <> 1", "Boolean(true)"},
                    {"$nan < 1", "Boolean(false)"},
                    {"$nan >= 1", "Boolean(false)"},
                    {"'a' < 1", "Null"},
                    {"NOT ('a' < 1)", "Null"},
                    {"'a' <> 1", "Boolean(true)"},
                    {"[1, null] = [2, null]", "Boolean(false)"},
                    {"[1, 2] = [1, null]", "Null"},
                    {"[1, 2] < [1, 3]", "Null"},
                    {"2 IN [1, null]", "Null"},
                    {"1 IN [1, 1 / 0]", "Boolean(true)"},
                    {"2 IN [1, 1 / 0]", "error: Integer division by zero"},
                    {"null IN []", "Boolean(false)"},
                    {"null IN [1]", "Null"},
                    {"2 IN '[1, 2, 3]'", "Boolean(true)"},
                    {"'x' IN 'abc'", "Boolean(false)"},
                    {"unbound:Person", "Boolean(false)"},
                    {"NOT unbound:Person", "Boolean(true)"},
                    {"n:Person", "Boolean(true)"},
                    {"n:City", "Boolean(false)"},
                    {"'ab' =~ 'a|ab'", "Boolean(true)"},
                    {"'xab' =~ 'a|ab'", "Boolean(false)"},
                    {"1 =~ '1'", "Boolean(false)"},
                    {"null =~ 'a'", "Null"},
                    {"'abc' STARTS WITH ''", "Boolean(true)"},
                    {"123 STARTS WITH '1'", "Boolean(false)"},
                    {"null ENDS WITH 'a'", "Null"},
                    {"'abc' CONTAINS 'bc'", "Boolean(true)"},
                    {"false AND 1 / 0 = 1", "Boolean(false)"},
                    {"true OR 1 / 0 = 1", "Boolean(true)"},
                    {"true XOR 1 / 0 = 1", "error: Integer division by zero"},
                });
  // A pattern that does not compile is an error that quotes the pattern, and not a null or false
  // answer.
  const std::string bad = e.eval("'a' =~ '['");
  EXPECT_EQ(bad, "error: Invalid regular expression '[': missing ]: [");
}

// A property of a plain number or string gives the value itself, so x.foo is 5, while a list gives
// null. The row's d and the parameter $d hold the same date, yet dayOfWeek is answered for the
// parameter alone. That date is a Sunday, day 7 of the week, and day 31 + 29 + 10 = 70 of a leap
// year.
TEST(EvaluatePropertyAccess, ReadsProjectedAndComputedValues) {
  const Evaluation e;
  // Duration parts are totals and not remainders: 5,400 seconds read as 1 hour and also as 90
  // minutes, and 14 months as 1 year and also as 14 months. Division cuts toward zero, so -90
  // seconds are -1 minute. A point is built with the latitude first, but its x is the longitude,
  // 10.75.
  expect_all(e, {
                    {"x.foo", "Int64(5)"},
                    {"t.len", "String(\"abc\")"},
                    {"s.a", "Int64(1)"},
                    {"s.b", "String(\"{a: 1}\")"},
                    {"d.year", "Int64(2024)"},
                    {"d.dayOfWeek", "Null"},
                    {"$d.dayOfWeek", "Int64(7)"},
                    {"$d.dayOfYear", "Int64(70)"},
                    {"$d.epochSeconds", "Int64(1710028800)"},
                    {"$d.hour", "Int64(0)"},
                    {"$d.quarter", "Null"},
                    {"$ninety_minutes.hours", "Int64(1)"},
                    {"$ninety_minutes.minutes", "Int64(90)"},
                    {"$ninety_minutes.seconds", "Int64(5400)"},
                    {"$year_two_months.years", "Int64(1)"},
                    {"$year_two_months.months", "Int64(14)"},
                    {"$year_two_months.minutes", "Int64(-1)"},
                    {"pt.x", "Float64(10.75)"},
                    {"pt.latitude", "Float64(59.9)"},
                    {"pt.nothing", "Point { lat: 59.9, lon: 10.75 }"},
                    {"path.hops", "Int64(3)"},
                    {"path.length", "Int64(3)"},
                    {"path.nodes", "Null"},
                    {"{k: 'v'}.k", "String(\"v\")"},
                    {"[1].k", "Null"},
                });
}

TEST(EvaluatePropertyAccess, AppliesIdAliasesOnEveryBackend) {
  for (Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    const Evaluation e(backend);
    // Since code is declared as the id field of Person, n.code and n.id have to agree, on 7 for
    // node 0, and m.code gives the other person's id, 8.
    expect_all(e, {
                      {"n.code", "Int64(7)"},
                      {"n.id", "Int64(7)"},
                      {"n.code = n.id", "Boolean(true)"},
                      {"n.name", "String(\"Ada\")"},
                      {"n.age", "Int64(36)"},
                      {"n.missing", "Null"},
                      {"m.code", "Int64(8)"},
                  });
  }
}

TEST(EvalReturnItems, ReplacesTheProjectedValuesOnlyWhenAllSucceed) {
  Evaluation e;
  // The name a occurs twice: its later value 2 replaces 1 but keeps the first position. b reads x
  // from the values that are about to be replaced, 5 + 1 = 6, so the old ones must stay readable
  // until the last item is done.
  const std::vector<std::pair<std::string, Expression>> good{
      {"a", parse_expression("1")}, {"b", parse_expression("x + 1")}, {"a", parse_expression("2")}};
  ASSERT_TRUE(eval_return_items(good, e.executor(), e.row).has_value());
  ASSERT_EQ(e.row.projected.size(), 2u);
  EXPECT_EQ(debug_string(e.row.projected[0].second), "Int64(2)");
  EXPECT_EQ(debug_string(e.row.projected[1].second), "Int64(6)");
  // The bindings of n and m survive; the projected values alone are replaced.
  EXPECT_EQ(e.row.node_bindings.size(), 2u);
  // c succeeds before d fails on a parameter that is not set, so a result written item by item
  // would show up as a changed row.
  const std::vector<std::pair<std::string, Expression>> bad{{"c", parse_expression("7")},
                                                            {"d", parse_expression("$none")}};
  EXPECT_FALSE(eval_return_items(bad, e.executor(), e.row).has_value());
  // Still a and b: replacing the values with c alone would leave one, and appending it would leave
  // three.
  EXPECT_EQ(e.row.projected.size(), 2u);
}

}  // namespace
}  // namespace evaluate_tests
}  // namespace tarnel::engine::cypher

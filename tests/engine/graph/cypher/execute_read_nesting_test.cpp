/*
 * Checks that deeply nested queries run up to the parser's limit and are refused one level past
 * it, instead of overflowing the stack. Tables of generators build a query text for a wanted
 * depth; helpers run it with execute_read at the limit and at the limit plus one, and expect a
 * result and then the nesting error. The same checks run on the test's own thread and on a thread
 * with a 1 MiB stack, where too large a frame per level shows first. The tests share one small
 * graph, which they only read.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace execute_read_nesting_tests {
namespace {

// One node with one self-loop: every pattern of a nested subquery has exactly one match.
const DirGraph& one_node_graph() {
  // Built on the first call and kept for the whole run. Initialisation of a local static is
  // thread-safe, so the small-stack threads can call this too. The edge's ends are positions in
  // the node list: 0 and 0 both mean the node whose id is 1.
  static const std::shared_ptr<DirGraph> graph = [] {
    fixtures::ContainerDescription g;
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(1), Value::string("n"), "N", {}});
    g.edges.push_back(fixtures::ContainerEdge{0, 0, "R", {}});
    auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : nullptr;
  }();
  return *graph;
}

// Gives an empty string for n = 0. Reserving the full size first matters for the long chains,
// which repeat a part up to 100,000 times.
std::string repeat(std::string_view part, std::size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// Wraps `inner` n times between `open` and `close`.
std::string wrap(std::string_view open, std::string inner, std::string_view close, std::size_t n) {
  return repeat(open, n) + inner + repeat(close, n);
}

// A kind is a name for the failure trace, a generator and a limit. The limit counts repeats of the
// kind's own text, not the parser's levels, so it differs a little between kinds (510 to 512)
// while the error message names 512 for them all.
struct Kind {
  const char* name;
  // The query with `n` levels of this kind of nesting.
  std::function<std::string(std::size_t)> query;
  // The most levels the parser accepts.
  std::size_t limit;
};

std::string item(const std::string& expression) { return "RETURN " + expression + " AS x"; }

// Each generator gives a whole query that returns one row with the column x. For n = 2,
// "parentheses" gives RETURN ((1)) AS x and "plus" gives RETURN 1 + 1 + 1 AS x: a flat chain of
// operators counts towards the limit as brackets do.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"parentheses", [](std::size_t n) { return item(wrap("(", "1", ")", n)); }, 511},
      {"lists", [](std::size_t n) { return item(wrap("[", "1", "]", n)); }, 511},
      {"maps", [](std::size_t n) { return item(wrap("{a: ", "1", "}", n)); }, 511},
      {"NOT", [](std::size_t n) { return item(repeat("NOT ", n) + "true"); }, 511},
      {"unary minus", [](std::size_t n) { return item(repeat("- ", n) + "1"); }, 511},
      {"plus", [](std::size_t n) { return item("1" + repeat(" + 1", n)); }, 511},
      {"times", [](std::size_t n) { return item("1" + repeat(" * 1", n)); }, 511},
      {"concatenation", [](std::size_t n) { return item("'a'" + repeat(" || 'a'", n)); }, 511},
      {"AND", [](std::size_t n) { return item("true" + repeat(" AND true", n)); }, 511},
      {"OR", [](std::size_t n) { return item("false" + repeat(" OR false", n)); }, 511},
      {"XOR", [](std::size_t n) { return item("false" + repeat(" XOR false", n)); }, 511},
      {"CASE", [](std::size_t n) { return item(wrap("CASE WHEN true THEN ", "1", " END", n)); },
       511},
      {"function calls", [](std::size_t n) { return item(wrap("abs(", "1", ")", n)); }, 511},
      {"IS NULL", [](std::size_t n) { return item(wrap("(", "1", " IS NULL)", n)); }, 511},
      {"IN", [](std::size_t n) { return item(wrap("(true IN [", "true", "])", n)); }, 511},
      {"index chain", [](std::size_t n) { return item("null" + repeat("[0]", n)); }, 510},
      {"property chain", [](std::size_t n) { return item("null" + repeat(".a", n)); }, 511},
      {"slice chain", [](std::size_t n) { return item("[1]" + repeat("[0..1]", n)); }, 510},
      {"mixed postfix chain",
       [](std::size_t n) {
         // Alternates two kinds of postfix step, starting with the property: n = 3 gives {a:
         // [1]}.a[0..1].a.
         std::string chain = "{a: [1]}";
         for (std::size_t i = 0; i < n; ++i) chain += i % 2 == 0 ? ".a" : "[0..1]";
         return item(chain);
       },
       511},
      {"list comprehensions", [](std::size_t n) { return item(wrap("[x IN ", "[1]", " | x]", n)); },
       510},
      {"quantifiers",
       [](std::size_t n) { return item(wrap("any(x IN [1] WHERE ", "true", ")", n)); }, 510},
      {"EXISTS subqueries",
       [](std::size_t n) { return item(wrap("EXISTS { MATCH (n) WHERE ", "true", " }", n)); }, 511},
      {"COUNT subqueries",
       [](std::size_t n) { return item(wrap("COUNT { MATCH (n) WHERE ", "true", " } > 0", n)); },
       511},
      {"UNION arms",
       [](std::size_t n) { return "RETURN 1 AS x" + repeat(" UNION RETURN 1 AS x", n); }, 511},
      {"CALL subqueries",
       [](std::size_t n) {
         // Wraps the query from the inside out; n = 2 gives CALL { CALL { RETURN 1 AS x } RETURN x
         // } RETURN x. Each level has to return x again for the one around it.
         std::string body = "RETURN 1 AS x";
         for (std::size_t i = 0; i < n; ++i) body = "CALL { " + body + " } RETURN x";
         return body;
       },
       511},
  };
  return all;
}

// Conditions nested by each kind, read by the optimiser's WHERE passes (pushdown, OR folding,
// hoisting, cost ordering) and by EXPLAIN before the run.
const std::vector<Kind>& condition_kinds() {
  // These are bare conditions about a node variable n, which condition_forms puts into whole
  // queries. They have to write that variable as "n." followed by a property, because
  // with_variable finds it by that pattern.
  static const std::vector<Kind> all = {
      {"parentheses", [](std::size_t n) { return wrap("(", "n.a IS NULL", ")", n); }, 511},
      {"NOT", [](std::size_t n) { return repeat("NOT ", n) + "n.a = 1"; }, 511},
      {"AND of equalities", [](std::size_t n) { return "n.a = 0" + repeat(" AND n.a = 0", n); },
       511},
      {"OR of equalities",
       [](std::size_t n) {
         // Compares with a different number in each arm, so the arms are not duplicates of one
         // another: n = 2 gives n.a = 0 OR n.a = 1 OR n.a = 2.
         std::string text = "n.a = 0";
         for (std::size_t i = 1; i <= n; ++i) text += " OR n.a = " + std::to_string(i);
         return text;
       },
       511},
      {"XOR", [](std::size_t n) { return "n.a = 1" + repeat(" XOR n.a = 1", n); }, 511},
      {"arithmetic operand", [](std::size_t n) { return "n.a" + repeat(" + 1", n) + " = 3"; }, 511},
      {"property chain", [](std::size_t n) { return "n" + repeat(".a", n) + " IS NULL"; }, 512},
      {"index chain", [](std::size_t n) { return "n.a" + repeat("[0]", n) + " IS NULL"; }, 510},
      {"IS NULL", [](std::size_t n) { return wrap("(", "n.a", " IS NULL)", n); }, 511},
      {"quantifiers",
       [](std::size_t n) { return wrap("any(x IN [1] WHERE ", "n.a IS NULL", ")", n); }, 510},
      {"EXISTS subqueries",
       [](std::size_t n) { return wrap("EXISTS { MATCH (m) WHERE ", "m.a IS NULL", " }", n); },
       511},
  };
  return all;
}

// `condition` about the variable `name` instead of n.
std::string with_variable(const std::string& condition, const std::string& name) {
  // An n is replaced only where a dot follows and no letter or digit stands before it. With the
  // name r, "any(x IN [1] WHERE n.a IS NULL)" becomes "any(x IN [1] WHERE r.a IS NULL)": the n
  // inside "any" is followed by y and stays.
  std::string out;
  for (std::size_t i = 0; i < condition.size(); ++i) {
    const bool starts_name =
        condition[i] == 'n' &&
        (i == 0 || !std::isalnum(static_cast<unsigned char>(condition[i - 1]))) &&
        i + 1 < condition.size() && condition[i + 1] == '.';
    out += starts_name ? name : std::string(1, condition[i]);
  }
  return out;
}

// The query forms a condition is tried in.
const std::vector<std::pair<const char*, std::string (*)(const std::string&)>>& condition_forms() {
  // The lambdas capture nothing, so they convert to the plain function pointers the vector holds.
  // A new form that needs a capture would need another element type.
  static const std::vector<std::pair<const char*, std::string (*)(const std::string&)>> all = {
      {"MATCH WHERE", [](const std::string& c) { return "MATCH (n) WHERE " + c + " RETURN n"; }},
      {"OPTIONAL MATCH WHERE",
       [](const std::string& c) { return "OPTIONAL MATCH (n) WHERE " + c + " RETURN n"; }},
      {"WITH WHERE",
       [](const std::string& c) { return "MATCH (n) WITH n WHERE " + c + " RETURN n"; }},
      {"EXPLAIN",
       [](const std::string& c) { return "EXPLAIN MATCH (n) WHERE " + c + " RETURN n"; }},
      {"counted scan",
       [](const std::string& c) { return "MATCH (n) WHERE " + c + " RETURN count(*) AS c"; }},
      {"ordered and limited",
       [](const std::string& c) {
         return "MATCH (n) WHERE " + c + " RETURN n.a AS a ORDER BY a LIMIT 1";
       }},
      {"relationship condition",
       [](const std::string& c) {
         // Here the condition has to speak of the relationship r, so its variable is renamed
         // before it goes into the query.
         return "MATCH (n)-[r]->(m) WHERE " + with_variable(c, "r") + " RETURN m";
       }},
      {"value of an item", [](const std::string& c) { return "MATCH (n) RETURN " + c + " AS v"; }},
  };
  return all;
}

// Accepts a syntax error that contains this sentence, whatever text stands around it. An error of
// another kind gives a null pointer and counts as false, so a refusal by a later stage does not
// pass for the parser's.
bool is_nesting_error(const EngineError& e) {
  const auto* syntax = e.as<EngineError::CypherSyntax>();
  return syntax != nullptr &&
         syntax->message.find("Expression nesting exceeds 512 levels; simplify the query.") !=
             std::string::npos;
}

// Runs `fn` on a thread whose stack holds `bytes`.
void on_stack_of(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  // pthread_create takes a plain function and one void pointer, so the call travels as a heap
  // copy. The unique_ptr in the new thread takes ownership and deletes it when the thread's
  // function ends.
  auto* call = new std::function<void()>(fn);
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
                  (*f)();
                  return nullptr;
                },
                call),
            0);
  pthread_attr_destroy(&attr);
  // Waiting here means that fn has finished before this function returns, so fn may hold
  // references to the caller's locals.
  pthread_join(thread, nullptr);
}

// Each kind of nesting runs at the parser's limit and fails one level past it with the parser's
// nesting error, before any later stage walks the tree: on an ordinary stack and on the 1 MiB
// stack of a small worker thread.
void expect_bounded(const Kind& kind) {
  SCOPED_TRACE(kind.name);
  auto at_limit = execute_read(one_node_graph(), kind.query(kind.limit), {});
  ASSERT_TRUE(at_limit.has_value()) << fmt_engine_error(at_limit.error()).substr(0, 300);
  // One row comes back for UNION too: its 512 arms each return 1, and UNION drops duplicates.
  EXPECT_EQ(at_limit->rows.size(), 1u);
  auto past = execute_read(one_node_graph(), kind.query(kind.limit + 1), {});
  ASSERT_FALSE(past.has_value());
  EXPECT_TRUE(is_nesting_error(past.error())) << fmt_engine_error(past.error()).substr(0, 300);
}

TEST(ExecuteReadNesting, EveryKindRunsAtTheLimitAndFailsCleanlyPastIt) {
  // A failed ASSERT leaves expect_bounded but not this loop, so the kinds after it are still
  // tried.
  for (const Kind& kind : kinds()) expect_bounded(kind);
}

TEST(ExecuteReadNesting, EveryKindIsBoundedOnASmallThreadStack) {
  on_stack_of(std::size_t{1} << 20, [] {
    for (const Kind& kind : kinds()) expect_bounded(kind);
  });
}

// A condition at the limit is prepared (scope checks, lint, every optimiser pass), explained and
// run; one level deeper fails with the parser's error.
void expect_bounded_condition(const Kind& kind) {
  // Rows are not counted here, because the number depends on the pair: the node has no property a,
  // so n.a = 1 keeps no row in a MATCH, while count(*) still returns one.
  for (const auto& [form, make] : condition_forms()) {
    SCOPED_TRACE(std::string(kind.name) + " in " + form);
    auto at_limit = execute_read(one_node_graph(), make(kind.query(kind.limit)), {});
    ASSERT_TRUE(at_limit.has_value()) << fmt_engine_error(at_limit.error()).substr(0, 300);
    auto past = execute_read(one_node_graph(), make(kind.query(kind.limit + 1)), {});
    ASSERT_FALSE(past.has_value());
    EXPECT_TRUE(is_nesting_error(past.error())) << fmt_engine_error(past.error()).substr(0, 300);
  }
}

TEST(ExecuteReadNesting, EveryKindOfConditionIsBoundedOnBothStacks) {
  for (const Kind& kind : condition_kinds()) expect_bounded_condition(kind);
  on_stack_of(std::size_t{1} << 20, [] {
    for (const Kind& kind : condition_kinds()) expect_bounded_condition(kind);
  });
}

// The expression of a "RETURN <expression> AS x" kind in other places a value is computed: a WITH
// item, a grouping key beside an aggregate, an item sorted on. Empty for the other kinds.
std::string expression_of(const std::string& query) {
  const std::string head = "RETURN ";
  const std::string tail = " AS x";
  // CALL queries start with another word and stop here.
  if (!query.starts_with(head) || !query.ends_with(tail)) return "";
  // A UNION query also begins with the head and ends with the tail, so it needs a test of its own.
  // Cutting "RETURN 1 AS x UNION RETURN 1 AS x" would leave "1 AS x UNION RETURN 1", which is no
  // expression.
  if (query.find(" UNION ") != std::string::npos) return "";
  return query.substr(head.size(), query.size() - head.size() - tail.size());
}

TEST(ExecuteReadNesting, EveryKindOfValueIsBoundedWhereverItIsComputed) {
  const std::vector<std::pair<const char*, std::string (*)(const std::string&)>> forms = {
      {"WITH item", [](const std::string& e) { return "WITH " + e + " AS x RETURN x"; }},
      {"grouping key", [](const std::string& e) { return "RETURN count(*) AS c, " + e + " AS x"; }},
      {"sorted item",
       [](const std::string& e) { return "MATCH (n) RETURN " + e + " AS x, n ORDER BY x"; }},
  };
  // Captures forms by reference, which holds on the other thread as well, because on_stack_of
  // joins it before forms goes away.
  const auto check = [&forms] {
    for (const Kind& kind : kinds()) {
      // One level is enough to tell whether a kind has an expression, and it is the least at which
      // the UNION kind contains the word UNION.
      if (expression_of(kind.query(1)).empty()) continue;
      for (const auto& [form, make] : forms) {
        SCOPED_TRACE(std::string(kind.name) + " as " + form);
        auto at_limit =
            execute_read(one_node_graph(), make(expression_of(kind.query(kind.limit))), {});
        ASSERT_TRUE(at_limit.has_value()) << fmt_engine_error(at_limit.error()).substr(0, 300);
        auto past =
            execute_read(one_node_graph(), make(expression_of(kind.query(kind.limit + 1))), {});
        ASSERT_FALSE(past.has_value());
        EXPECT_TRUE(is_nesting_error(past.error()))
            << fmt_engine_error(past.error()).substr(0, 300);
      }
    }
  };
  check();
  on_stack_of(std::size_t{1} << 20, check);
}

// Postfix chains far past the limit (they once overflowed the stack in the evaluator) get the
// parser's error too.
TEST(ExecuteReadNesting, LongPostfixChainsFailWithTheNestingError) {
  // The counts are far above the limit on purpose: a parser that recursed once per step before
  // checking the depth could pass at 512 and still overflow here.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"indexes", item("1" + repeat("[0]", 10061))},
      {"properties", item("{a: 1}" + repeat(".a", 100000))},
      {"slices", item("[1]" + repeat("[0..1]", 100000))},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    auto result = execute_read(one_node_graph(), text, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(is_nesting_error(result.error()));
  }
}

}  // namespace
}  // namespace execute_read_nesting_tests
}  // namespace tarnel::engine::cypher

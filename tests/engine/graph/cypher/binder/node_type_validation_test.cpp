/*
 * Runs Cypher text through execute_read on a locked and an unlocked people graph and checks which
 * labels and pattern property keys come back as schema errors. Refusal tables go through
 * expect_refusals, which compares kind and full message and also asks the plan cache whether the
 * query left an entry; plain lists of text go through expect_accepted, which only asks for
 * success. The tests separate two rules: a key that the node type lacks is refused whether or not
 * the schema is locked, while an unknown label is refused only under a lock. The last test covers
 * a graph with no node types, where neither rule applies.
 */
#include "engine/graph/cypher/binder/node_type_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/binder/schema_names.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "tests/engine/graph/cypher/optimizer/people_graph.h"

namespace tarnel::engine::cypher {
namespace node_type_validation_tests {
namespace {

using testing::locked_people;
using testing::unlocked_people;

// The key combines graph number, generation, lock state and the hash of the text, so an answer
// holds for this graph in its present state. The lookup also receives the text itself, not just
// its hash.
bool cached(const DirGraph& graph, std::string_view text) {
  const PlanCacheKey key{graph.graph_number, graph.generation, graph.schema_locked, false,
                         hash_query_text(text)};
  return process_plan_cache().lookup(key, text).has_value();
}

// The message is compared whole, so it has to spell out the suggestion and the list of valid names
// as well as the first sentence.
struct Refusal {
  std::string name;
  std::string query;
  SchemaErrorKind kind;
  std::string message;
};

// An ASSERT failure in here returns from this helper only: the remaining cases are skipped, but
// the calling test goes on.
void expect_refusals(const DirGraph& graph, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // The second round repeats the query after a refusal, so a refusal that depended on the first
    // run, or a plan left behind by it, would show up.
    for (int round = 0; round < 2; ++round) {
      auto result = execute_read(graph, c.query, {});
      ASSERT_FALSE(result.has_value());
      // The pointer is null when the error is of another kind; the assert stops before it is
      // dereferenced and prints the error that did arrive.
      const auto* schema = result.error().as<EngineError::Schema>();
      ASSERT_NE(schema, nullptr) << fmt_engine_error(result.error());
      EXPECT_EQ(schema->kind, c.kind);
      EXPECT_EQ(schema->message, c.message);
      EXPECT_FALSE(cached(graph, c.query));
    }
  }
}

// Only success is checked, not the rows. The streamed error text is evaluated only when the
// expectation fails, so result.error() is not touched on a successful result.
void expect_accepted(const DirGraph& graph, const std::vector<std::string>& queries) {
  for (const std::string& text : queries) {
    SCOPED_TRACE(text);
    auto result = execute_read(graph, text, {});
    EXPECT_TRUE(result.has_value()) << fmt_engine_error(result.error());
  }
}

// Starts with a newline because it is appended directly to the ordinary unknown-property message.
// It names 'nickname', so it fits only a MERGE case with that key.
constexpr std::string_view kNullHint =
    "\n  The value supplied for 'nickname' was null. If this key came from a data row rather "
    "than a typo, MERGE cannot key on null \u2014 filter the row or supply a value.";

// The same tables run in both lock states, which shows that key checks do not depend on the lock.
// With alternatives, a key is refused only if no listed type has it, and the message then names
// the first one: Company|Person with zzz reports Company and its single property.
TEST(NodeTypeValidation, RefusesPatternKeysTheNodeTypeLacksLockedOrNot) {
  for (const DirGraph* graph : {&unlocked_people(), &locked_people()}) {
    SCOPED_TRACE(graph->schema_locked ? "locked" : "unlocked");
    expect_refusals(
        *graph,
        {
            {"misspelt key", "MATCH (n:Person {nmae: 1}) RETURN n",
             SchemaErrorKind::UnknownProperty,
             "Unknown property 'nmae' on Person. Did you mean 'name'?\n  Valid properties: age, "
             "name"},
            {"inside EXISTS", "MATCH (n) WHERE EXISTS { (n)-->(c:Company {revenue: 1}) } RETURN n",
             SchemaErrorKind::UnknownProperty,
             "Unknown property 'revenue' on Company.\n  Valid properties: name"},
            {"in a UNION part", "RETURN 1 AS x UNION MATCH (n:Person {agee: 3}) RETURN 2 AS x",
             SchemaErrorKind::UnknownProperty,
             "Unknown property 'agee' on Person. Did you mean 'age'?\n  Valid properties: age, "
             "name"},
            {"no alternative accepts it", "MATCH (n:Company|Person {zzz: 1}) RETURN n",
             SchemaErrorKind::UnknownProperty,
             "Unknown property 'zzz' on Company.\n  Valid properties: name"},
            // Refused by the schema before the read-only guard.
            {"created key", "CREATE (n:Person {nickname: 'x'})", SchemaErrorKind::UnknownProperty,
             "Unknown property 'nickname' on Person.\n  Valid properties: age, name"},
            {"merged null key", "MERGE (n:Person {nickname: null})",
             SchemaErrorKind::UnknownProperty,
             "Unknown property 'nickname' on Person.\n  Valid properties: age, name" +
                 std::string(kNullHint)},
        });
    // These mark the limits of the check. The keys id, title, type, pid and badge pass on Person
    // although the messages list only age and name. For Company|Person, age passes because Person
    // has it. Admin and a node without a label take any key.
    expect_accepted(*graph, {
                                "MATCH (n:Person {name: 'Ann'}) RETURN n.age",
                                "MATCH (n:Person {id: 1, title: 'x', type: 'y'}) RETURN n",
                                "MATCH (n:Person {pid: 1}) RETURN n",
                                "MATCH (n:Person {badge: 'b'}) RETURN n",
                                "MATCH (n:Company|Person {age: 41}) RETURN n.name",
                                "MATCH (n:Admin {anything: 1}) RETURN n",
                                "MATCH (n {anything: 1}) RETURN n",
                            });
  }
}

// Position makes no difference: second label, alternative, optional match, subquery and negated
// EXISTS all give the same error. Unlike property keys, one known alternative does not save the
// pattern, so Company|Persn is refused.
TEST(NodeTypeValidation, LockedSchemaRefusesUnknownLabels) {
  const std::string persn =
      "Unknown node type 'Persn'. Did you mean 'Person'?\n  Valid types: Company, Person";
  expect_refusals(
      locked_people(),
      {
          {"misspelt label", "MATCH (n:Persn) RETURN n", SchemaErrorKind::UnknownNodeType, persn},
          {"extra label", "MATCH (n:Person:Persn) RETURN n", SchemaErrorKind::UnknownNodeType,
           persn},
          {"alternative", "MATCH (n:Company|Persn) RETURN n", SchemaErrorKind::UnknownNodeType,
           persn},
          {"optional match", "OPTIONAL MATCH (n:Persn) RETURN n", SchemaErrorKind::UnknownNodeType,
           persn},
          {"inside EXISTS", "MATCH (n) WHERE NOT EXISTS { (n)-->(:Persn) } RETURN n",
           SchemaErrorKind::UnknownNodeType, persn},
          {"inside CALL { }", "CALL () { MATCH (n:Persn) RETURN n } RETURN n",
           SchemaErrorKind::UnknownNodeType, persn},
          {"no close name", "MATCH (n:Zebra) RETURN n", SchemaErrorKind::UnknownNodeType,
           "Unknown node type 'Zebra'.\n  Valid types: Company, Person"},
      });
  // A label known only as a secondary label is a known label.
  expect_accepted(locked_people(), {"MATCH (n:Admin) RETURN n.name",
                                    "MATCH (n:Person:Admin) "
                                    "RETURN n.name"});
  // Unlocked, an unknown label is left to the lint.
  expect_accepted(unlocked_people(), {"MATCH (n:Persn) RETURN n"});
}

// Locking is the stricter mode, so the graph is locked by hand to show that having no node types
// outweighs it: a query with both an unknown label and an unknown key is accepted.
TEST(NodeTypeValidation, GraphWithoutNodeTypesValidatesNothing) {
  fixtures::ContainerDescription empty;
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(empty)), {});
  ASSERT_TRUE(loaded.has_value());
  (*loaded)->schema_locked = true;
  EXPECT_FALSE(graph_knows_node_types(**loaded));
  // The populated graph is the counterpart that keeps the check above from passing with a function
  // that returns false for everything.
  EXPECT_TRUE(graph_knows_node_types(locked_people()));
  expect_accepted(**loaded, {"MATCH (n:Persn {nmae: 1}) RETURN n"});
}

}  // namespace
}  // namespace node_type_validation_tests
}  // namespace tarnel::engine::cypher

// The ready set on small graphs on every backend: prerequisites by out-edges, the done set,
// candidates by node type, and the stop on deadline or cancel.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/ready_set.h"
#include "engine/graph/values/shortest_paths.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace ready_set_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::on_every_backend;
using Ready = std::vector<NodeCount>;

// One table of cases runs on every backend. An expected pair is a node that is not done and whose
// counted out-edges all lead to done nodes, with the number of those edges. With 1 done, node 0
// gives {0, 2} because both parallel edges count, while 5 still waits on 2.
TEST(ReadySet, PrerequisitesAndTheDoneSet) {
  // 0→1 twice, 1→2, 3 without out-edges, 4→4, 5→2 by S; types A A B A B A.
  const auto g =
      graph_of(6, {{0, 1}, {0, 1}, {1, 2}, {4, 4}, {5, 2, "S"}}, {"A", "A", "B", "A", "B", "A"});
  struct Case {
    const char* name;
    // Unset makes every node a candidate. A given list limits only the candidates, not the
    // prerequisites.
    std::optional<std::vector<std::string>> types;
    std::optional<std::vector<std::string>> relationship;
    NodeSet done;
    Ready expected;
  };
  const Case cases[] = {
      {"nothing done: exactly the nodes without out-edges",
       std::nullopt,
       std::nullopt,
       {},
       {{2, 0}, {3, 0}}},
      {"1 done: 0 waits on it twice", std::nullopt, std::nullopt, {1}, {{0, 2}, {2, 0}, {3, 0}}},
      {"2 done", std::nullopt, std::nullopt, {2}, {{1, 1}, {3, 0}, {5, 1}}},
      {"a self-loop is never ready", std::nullopt, std::nullopt, {0, 1, 2, 3, 5}, {}},
      {"only R edges count",
       std::nullopt,
       std::vector<std::string>{"R"},
       {},
       {{2, 0}, {3, 0}, {5, 0}}},
      {"candidates of one type; a prerequisite of another type must be done",
       std::vector<std::string>{"A"},
       std::nullopt,
       {2},
       {{1, 1}, {3, 0}, {5, 1}}},
      {"a type named twice lists its ready nodes twice",
       std::vector<std::string>{"B", "B"},
       std::nullopt,
       {},
       {{2, 0}, {2, 0}}},
      {"an unknown type adds nothing", std::vector<std::string>{"Zebra"}, std::nullopt, {}, {}},
  };
  on_every_backend(g, [&](const DirGraph& graph) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The optional has to stay in scope through the call, since the filter is passed as a
      // pointer into it. An unset relationship becomes a null pointer, which counts edges of every
      // type.
      const auto keys = connection_type_keys(c.relationship);
      const auto ready =
          graph_ready_set(graph, c.types, keys ? &*keys : nullptr, c.done, CallDeadline{});
      ASSERT_TRUE(ready.has_value());
      // The vectors compare by position, so the ascending node order is part of the expectation.
      EXPECT_EQ(*ready, c.expected);
    }
  });
}

TEST(ReadySet, StopsOnDeadlineOrCancel) {
  on_every_backend(graph_of(2, {{0, 1}}), [](const DirGraph& graph) {
    // A passed deadline and a cancelled call must both end in an error with the same text, not in
    // a partial or empty list.
    for (const CallDeadline& stop :
         {algorithm_test::past_deadline(), algorithm_test::cancelled_call()}) {
      const auto ready = graph_ready_set(graph, std::nullopt, nullptr, {}, stop);
      ASSERT_FALSE(ready.has_value());
      EXPECT_EQ(ready.error(), kCallTimeoutText);
    }
  });
}

}  // namespace
}  // namespace ready_set_tests
}  // namespace tarnel::engine::algorithms

/*
 * Runs the degree and weak component kernels on small graphs with rows worked out by hand, and
 * tests the input check that guards them. An input holds sorted node identities and relations that
 * give source and target as positions in that list, and result rows keep the order of the list.
 * Further tests cover the size bounds and show that a passed deadline or a set stop flag ends
 * either kernel with its own text.
 */
#include "visual-core/calculations/calculation_kernels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace calculation_kernels_tests {
namespace {

engine::CallDeadline expired() {
  // One second in the past, so the deadline has passed before the kernel starts. The second
  // member, the stop flag, is left out.
  return {engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1)),
          std::nullopt};
}

// No deadline, and the stop flag a stopping server sets.
engine::CallDeadline stopped() {
  engine::CancelFlag flag;
  flag.cancel();
  return {engine::Deadline::none(), flag};
}

TEST(CalculationKernels, DegreeAndComponentsOfSmallInputs) {
  struct Case {
    std::string name;
    // For nodes {3, 5, 9}, the relation {2, 1} runs from position 2 to position 1, which is 9->5.
    CalculationInput input;
    // A row is incoming, outgoing and total. In the 9->5 case node 5 gets {1, 0, 1} and node 9
    // gets {0, 1, 1}. A self-loop counts on both sides, so two of them give {2, 2, 4}.
    std::vector<DegreeRow> degrees;
    // A row is the component's label, counted from 1, and its size. In the labels case 3 joins 4
    // to 2 and 2 joins 3 to 1 by position, so nodes 1 to 4 get the labels 1, 2, 1, 2.
    std::vector<ComponentRow> components;
  };
  const std::vector<Case> cases = {
      {"two self-loops", {{4}, {{0, 0}, {0, 0}}}, {{2, 2, 4}}, {{1, 1}}},
      {"a->b and b->a", {{1, 2}, {{0, 1}, {1, 0}}}, {{1, 1, 2}, {1, 1, 2}}, {{1, 2}, {1, 2}}},
      {"3, 5, 9 with 9->5",
       {{3, 5, 9}, {{2, 1}}},
       {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}},
       {{1, 1}, {2, 2}, {2, 2}}},
      {"no relations",
       {{0, 7, 8}, {}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{1, 1}, {2, 1}, {3, 1}}},
      {"parallel records", {{1, 2}, {{0, 1}, {0, 1}}}, {{0, 2, 2}, {2, 0, 2}}, {{1, 2}, {1, 2}}},
      // The smallest identity of each component decides its label, not where its relations are.
      {"labels follow smallest identity",
       {{1, 2, 3, 4}, {{3, 1}, {2, 0}}},
       {{1, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 1, 1}},
       {{1, 2}, {2, 2}, {1, 2}, {2, 2}}},
      {"one chain of three",
       {{1, 2, 3}, {{2, 1}, {0, 2}}},
       {{0, 1, 1}, {1, 0, 1}, {1, 1, 2}},
       {{1, 3}, {1, 3}, {1, 3}}},
      {"empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that the row is a legal input before its results are compared. The empty graph counts
    // as legal too.
    ASSERT_TRUE(calculation_input_check(c.input).has_value());
    const auto degrees = degree_kernel(c.input, {});
    ASSERT_TRUE(degrees.has_value()) << degrees.error();
    EXPECT_EQ(*degrees, c.degrees);
    const auto components = weak_components_kernel(c.input, {});
    ASSERT_TRUE(components.has_value()) << components.error();
    EXPECT_EQ(*components, c.components);
  }
}

TEST(CalculationKernels, InputCheckRefusesInOrder) {
  CalculationInput too_many_nodes;
  for (std::uint32_t i = 0; i < 5001; ++i) too_many_nodes.nodes.push_back(i);
  // One node with relations to itself keeps every position valid, so only the number of relations
  // is over the bound.
  CalculationInput too_many_relations{{0}, {}};
  too_many_relations.relations.assign(20001, {0, 0});
  CalculationInput at_bounds;
  for (std::uint32_t i = 0; i < 5000; ++i) at_bounds.nodes.push_back(i);
  // 4999 is the last valid position among 5000 nodes, so this input meets both size bounds and the
  // position bound exactly.
  at_bounds.relations.assign(20000, {4999, 0});
  // Unsorted and out of range at once: the order check comes first.
  CalculationInput unsorted{{5, 3}, {{0, 9}}};
  CalculationInput duplicate{{3, 3}, {}};
  // Position 2 is one past the end, although a node with identity 2 exists. The refusal shows that
  // endpoints are read as positions.
  CalculationInput outside{{1, 2}, {{0, 2}}};
  CalculationInput outside_source{{1, 2}, {{2, 0}}};
  struct Case {
    std::string name;
    // Points at the inputs above to avoid copying the large ones, so they must stay alive while
    // the cases are used.
    const CalculationInput* input;
    std::string expected;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"5001 nodes", &too_many_nodes,
       "calculation input exceeds 5000 nodes or 20000 relation records"},
      {"20001 relations", &too_many_relations,
       "calculation input exceeds 5000 nodes or 20000 relation records"},
      {"at the bounds", &at_bounds, ""},
      {"unsorted", &unsorted, "calculation node identities must be unique and sorted"},
      {"duplicate", &duplicate, "calculation node identities must be unique and sorted"},
      {"target outside", &outside, "calculation relation endpoint is outside its captured input"},
      {"source outside", &outside_source,
       "calculation relation endpoint is outside its captured input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = calculation_input_check(*c.input);
    if (c.expected.empty()) {
      EXPECT_TRUE(checked.has_value());
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), c.expected);
    }
  }
  const auto at_bounds_degrees = degree_kernel(at_bounds, {});
  ASSERT_TRUE(at_bounds_degrees.has_value());
  // All 20000 relations run from the last node to the first, so one has them all incoming and the
  // other all outgoing.
  EXPECT_EQ((*at_bounds_degrees)[0], (DegreeRow{20000, 0, 20000}));
  EXPECT_EQ((*at_bounds_degrees)[4999], (DegreeRow{0, 20000, 20000}));
}

TEST(CalculationKernels, ExpiredDeadlineStopsEitherKernel) {
  const CalculationInput input{{1, 2}, {{0, 1}}};
  // Without relations there is nothing to join, so a stop has to be noticed while labels are given
  // out.
  const CalculationInput isolates{{1, 2}, {}};
  const auto degrees = degree_kernel(input, expired());
  ASSERT_FALSE(degrees.has_value());
  EXPECT_EQ(degrees.error(), kCalculationDeadlineMessage);
  const auto components = weak_components_kernel(input, expired());
  ASSERT_FALSE(components.has_value());
  EXPECT_EQ(components.error(), kCalculationDeadlineMessage);
  // The labelling walk tests the deadline too, relations or not.
  const auto labels = weak_components_kernel(isolates, expired());
  ASSERT_FALSE(labels.has_value());
  EXPECT_EQ(labels.error(), kCalculationDeadlineMessage);
  // An empty value means no deadline and no flag, which is what the other tests pass for an
  // unlimited run.
  EXPECT_TRUE(calculation_deadline_check({}).has_value());
  EXPECT_TRUE(
      calculation_deadline_check({engine::Deadline::after(std::chrono::hours(1)), std::nullopt}));
}

TEST(CalculationKernels, TheStopFlagStopsEitherKernelUnderNoDeadline) {
  const CalculationInput input{{1, 2}, {{0, 1}}};
  const CalculationInput isolates{{1, 2}, {}};
  const auto degrees = degree_kernel(input, stopped());
  ASSERT_FALSE(degrees.has_value());
  EXPECT_EQ(degrees.error(), "Query cancelled");
  const auto components = weak_components_kernel(input, stopped());
  ASSERT_FALSE(components.has_value());
  EXPECT_EQ(components.error(), "Query cancelled");
  const auto labels = weak_components_kernel(isolates, stopped());
  ASSERT_FALSE(labels.has_value());
  EXPECT_EQ(labels.error(), "Query cancelled");
  // A flag that is not set stops nothing; a passed deadline keeps its own text.
  EXPECT_TRUE(calculation_deadline_check({engine::Deadline::none(), engine::CancelFlag()}));
  engine::CallDeadline late = expired();
  // Both reasons to stop now hold at once, and the deadline's text is the one that must be
  // reported.
  late.cancel = stopped().cancel;
  EXPECT_EQ(calculation_deadline_check(late).error(), kCalculationDeadlineMessage);
}

}  // namespace
}  // namespace calculation_kernels_tests
}  // namespace tarnel::visual

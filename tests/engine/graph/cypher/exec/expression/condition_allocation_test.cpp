/*
 * Evaluates one condition on one row under an allocation probe and requires that the probe records
 * nothing, so that a scalar comparison and a set lookup cost no heap memory per row.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "tests/fixtures/allocation_probe.h"

namespace tarnel::engine::cypher {
namespace condition_allocation_tests {
namespace {

Expression property(const char* variable, const char* name) {
  return Expression::PropertyAccess{variable, name};
}

TEST(EvaluatePredicate, ScalarConditionsAllocateNothing) {
  const DirGraph graph(GraphBackend::memory(MemoryGraph{}), "", 0);
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());
  std::vector<Value> codes;
  for (std::int64_t c = 0; c < 1000; ++c) codes.push_back(Value::int64(c * 3));
  // x.age > 30 AND x.code IN [0, 3, ..., 2997]
  const Predicate condition = Predicate::And{
      box(Predicate(Predicate::Comparison{property("x", "age"), ComparisonOp::GreaterThan,
                                          Expression::Literal{Value::float64(30.0)}})),
      box(Predicate(
          Predicate::InLiteralSet{property("x", "code"), membership_set_build(std::move(codes))}))};
  ResultRow row;
  // Both operands hold for this row, 41 > 30.0 and 2997 = 999 × 3, the last code of the set. With
  // a smaller age the AND could be settled without the lookup, and the probe would not cover it.
  bindings_insert_value(
      row.projected, "x",
      Value::map(prop_map_from_pairs({{"age", Value::int64(41)}, {"code", Value::int64(2997)}})));
  // Declared outside the probe's block so that the answer can be checked after the probe is gone;
  // Unknown differs from the True expected below.
  Result<TriBool, EngineError> answer = TriBool::Unknown;
  {
    const fixtures::LargestAllocation probe;
    answer = evaluate_predicate(executor, condition, row);
    EXPECT_EQ(probe.bytes(), 0u);
  }
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, TriBool::True);
}

}  // namespace
}  // namespace condition_allocation_tests
}  // namespace tarnel::engine::cypher

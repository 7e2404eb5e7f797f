#include "visual-core/view/apply_server_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "visual-core/session/session.h"

namespace tarnel::visual {
namespace apply_server_layout_tests {
namespace {

TEST(ApplyServerLayout, ASimulationRequestAnswersAtOnce) {
  SlotTable table;
  ASSERT_TRUE(slot_for_type(table, "T").has_value());
  for (std::uint32_t node = 0; node < 4; ++node) {
    ASSERT_TRUE(slot_for_node(table, node, "T", "t").has_value());
  }
  const std::uint32_t collapsed[] = {2};
  tombstone_slots(table, collapsed);
  SessionIdentity identity;
  identity.generation = "1-2-3";
  const Session session(std::move(identity), shared_view_new(std::move(table)));

  LayoutRequest request;
  request.kernel = LayoutKernel::Simulation;
  request.seed_slot = 1;
  const auto layout = apply_server_layout(session, request);
  ASSERT_TRUE(layout.has_value());
  LayoutMeta expected;
  expected.kernel_requested = LayoutKernel::Simulation;
  expected.kernel_chosen = LayoutKernel::Simulation;
  expected.slot_count = 5;
  EXPECT_EQ(layout->meta, expected);
  EXPECT_TRUE(layout->points.empty());
}

}  // namespace
}  // namespace apply_server_layout_tests
}  // namespace tarnel::visual

/*
 * Checks that the debug text of an overlay graph error is the bare variant name, and that a
 * variant with a payload adds it in parentheses, so NodeMissed holding 3 gives "NodeMissed(3)".
 */
#include "engine/graph/core/overlay_graph_error.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace overlay_graph_error_tests {
namespace {

TEST(OverlayGraphError, DerivedFormsNameTheVariants) {
  struct Case {
    const char* name;
    OverlayGraphError error;
    const char* expected;
  };
  const Case cases[] = {
      {"node limit", {OverlayGraphError::NodeIxLimit{}}, "NodeIxLimit"},
      {"edge limit", {OverlayGraphError::EdgeIxLimit{}}, "EdgeIxLimit"},
      {"missed node", {OverlayGraphError::NodeMissed{3}}, "NodeMissed(3)"},
      {"out of bounds", {OverlayGraphError::NodeOutBounds{}}, "NodeOutBounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(overlay_graph_error_debug(c.error), c.expected);
  }
}

}  // namespace
}  // namespace overlay_graph_error_tests
}  // namespace tarnel::engine

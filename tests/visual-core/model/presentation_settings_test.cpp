/*
 * Runs presentation_validate over a table of settings, each made from the defaults by one small
 * change, and checks both the verdict and the error text. The limits themselves are accepted
 * except for a node size of 0; values just outside, NaN and infinities are refused.
 */
#include "visual-core/model/presentation_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarnel::visual {
namespace presentation_settings_tests {
namespace {

// Ordered comparisons with NaN are false, so a check written as "below 0 or above 1" would let it
// through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(PresentationValidate, AcceptsTheBoundsAndRefusesEverythingOutside) {
  struct Case {
    std::string name;
    PresentationSettings settings;
    bool valid;
  };
  // Applies one change to fresh defaults and returns the result, so a refused case can be blamed
  // on the field it names.
  const auto with = [](auto change) {
    PresentationSettings s;
    change(s);
    return s;
  };
  // Some cases lean on the defaults of the other fields: a minimum of 23 is refused because it
  // exceeds the default maximum.
  const Case cases[] = {
      {"defaults", {}, true},
      {"density 0", with([](auto& s) { s.label_density = 0.0f; }), true},
      {"density 1", with([](auto& s) { s.label_density = 1.0f; }), true},
      {"opacity 0", with([](auto& s) { s.edge_opacity = 0.0f; }), true},
      {"opacity 1", with([](auto& s) { s.edge_opacity = 1.0f; }), true},
      {"min = max = 64", with([](auto& s) { s.node_size_min = s.node_size_max = 64.0f; }), true},
      {"a tiny positive min", with([](auto& s) { s.node_size_min = 1e-30f; }), true},
      {"density NaN", with([](auto& s) { s.label_density = kNaN; }), false},
      {"density above 1", with([](auto& s) { s.label_density = 1.0001f; }), false},
      {"density below 0", with([](auto& s) { s.label_density = -0.0001f; }), false},
      {"opacity infinite", with([](auto& s) { s.edge_opacity = kInf; }), false},
      {"opacity NaN", with([](auto& s) { s.edge_opacity = kNaN; }), false},
      {"min NaN", with([](auto& s) { s.node_size_min = kNaN; }), false},
      {"max +infinity", with([](auto& s) { s.node_size_max = kInf; }), false},
      {"min -infinity", with([](auto& s) { s.node_size_min = -kInf; }), false},
      {"min 0", with([](auto& s) { s.node_size_min = 0.0f; }), false},
      {"min above max", with([](auto& s) { s.node_size_min = 23.0f; }), false},
      {"max 64.5", with([](auto& s) { s.node_size_max = 64.5f; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = presentation_validate(c.settings);
    // Fatal, since error() below may be called only on a result that holds no value.
    ASSERT_EQ(result.has_value(), c.valid);
    if (!c.valid) {
      // One message covers all refusals, so it does not tell which field was at fault.
      EXPECT_EQ(result.error(),
                "presentation requires density and opacity in 0–1 and a finite numeric size-by "
                "range 0 < min <= max <= 64");
    }
  }
}

}  // namespace
}  // namespace presentation_settings_tests
}  // namespace tarnel::visual

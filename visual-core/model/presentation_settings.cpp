#include "visual-core/model/presentation_settings.h"

#include <cmath>

namespace tarnel::visual {
namespace {

bool presentation_unit_interval(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

}  // namespace

std::expected<void, std::string> presentation_validate(const PresentationSettings& settings) {
  const float min = settings.node_size_min;
  const float max = settings.node_size_max;
  // NaN fails every comparison below, so a NaN bound is refused with the others.
  const bool size_ok =
      std::isfinite(min) && std::isfinite(max) && min > 0.0f && min <= max && max <= 64.0f;
  if (presentation_unit_interval(settings.label_density) &&
      presentation_unit_interval(settings.edge_opacity) && size_ok) {
    return {};
  }
  return std::unexpected(std::string(
      "presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < "
      "min <= max <= 64"));
}

}  // namespace tarnel::visual

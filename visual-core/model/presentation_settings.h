#pragma once
// The readability settings of the shared view: label density and priorities, edge opacity, the
// node size range and the legend. A valid setting keeps density and opacity finite within 0 to 1
// and the size range finite with 0 < min <= max <= 64; `presentation_validate` refuses anything
// else with one fixed sentence.

#include <expected>
#include <string>

namespace tarnel::visual {

struct PresentationSettings {
  float label_density = 1.0f;
  bool prioritize_selected_labels = true;
  bool prioritize_hovered_labels = false;
  float edge_opacity = 1.0f;
  float node_size_min = 4.0f;
  float node_size_max = 22.0f;
  bool legend_visible = true;

  friend bool operator==(const PresentationSettings&, const PresentationSettings&) = default;
};

// "presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < min <=
// max <= 64"
[[nodiscard]] std::expected<void, std::string> presentation_validate(
    const PresentationSettings& settings);

}  // namespace tarnel::visual

#pragma once
// The appearance of the shared view: which fields drive the colour and size channels, and the
// mapping the server computed from them (per-node colours, radii and channel states, with the
// category legend). Computing the mapping belongs to the appearance code; these are the records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "visual-core/model/field_ref.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/typed_value.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct Appearance {
  std::uint32_t protocol_version = 10;
  // The property names of the channels when they are property references.
  std::optional<std::string> color_by;
  std::optional<std::string> size_by;
  std::optional<FieldRef> color_field;
  std::optional<FieldRef> size_field;

  friend bool operator==(const Appearance&, const Appearance&) = default;
};

// Protocol version 10, the names as given, and each channel the property reference of its name
// when the name is present.
[[nodiscard]] Appearance appearance_settings_new(std::optional<std::string> color_by,
                                                 std::optional<std::string> size_by);

// Red, green, blue and alpha, each from 0 to 1.
using Rgba = std::array<float, 4>;

struct AppearanceNode {
  NodeHandle handle;
  std::optional<Rgba> color;
  std::optional<float> radius;
  std::optional<ChannelValueState> color_state;
  std::optional<ChannelValueState> size_state;

  friend bool operator==(const AppearanceNode&, const AppearanceNode&) = default;
};

struct AppearanceCategory {
  TypedValue value;
  Rgba color{};
  std::uint32_t count = 0;

  friend bool operator==(const AppearanceCategory&, const AppearanceCategory&) = default;
};

struct AppearanceMapping {
  std::string scope = "loaded";
  std::vector<AppearanceNode> nodes;
  std::vector<AppearanceCategory> categories;
  std::uint32_t other_categories = 0;
  std::optional<TypedValue> size_min;
  std::optional<TypedValue> size_max;

  friend bool operator==(const AppearanceMapping&, const AppearanceMapping&) = default;
};

}  // namespace tarnel::visual

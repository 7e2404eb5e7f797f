#pragma once
// The one check every appearance input passes before it becomes a request, whichever door it came
// through. A client may name the colour and size channels in two vocabularies: the legacy
// `color_by` / `size_by`, which always name a source property, and the canonical `color_field` /
// `size_field`, which hold a `FieldRef`. When both members of a pair are given they must agree (a
// null name with a null field, or a name with the property reference of exactly that name);
// anything else is a contradiction, refused as a malformed request so the view never changes. The
// check refuses nothing else: unknown names and missing calculations pass, and the appearance
// mapping reports their cells.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/model/request.h"

namespace tarnel::visual {

inline constexpr std::string_view kAppearanceContradictionMessage =
    "legacy and canonical appearance fields contradict each other";

// The canonical appearance request: each legacy name folded to an optional text (absent and null
// both become none), each canonical field in the three states it arrived in.
struct AppearanceRequest {
  std::optional<std::string> color_by;
  std::optional<std::string> size_by;
  ChannelFieldInput color_field;
  ChannelFieldInput size_field;

  friend bool operator==(const AppearanceRequest&, const AppearanceRequest&) = default;
};

// Checks the colour pair, then the size pair, and folds the legacy names; the members move into the
// result.
[[nodiscard]] std::expected<AppearanceRequest, std::string> appearance_input_canonicalize(
    AppearanceInput input);

}  // namespace tarnel::visual

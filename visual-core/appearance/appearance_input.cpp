#include "visual-core/appearance/appearance_input.h"

#include <utility>

namespace tarnel::visual {

namespace {

// A pair with either member absent is not compared; otherwise a null name needs a null field and a
// name needs the property reference of that exact name.
bool appearance_pair_agrees(const ChannelNameInput& name, const ChannelFieldInput& field) {
  if (!name || !field) return true;
  if (!*name) return !*field;
  if (!*field) return false;
  const auto* property = (*field)->as<FieldRef::Property>();
  return property != nullptr && property->name == **name;
}

std::optional<std::string> appearance_fold_name(ChannelNameInput name) {
  if (!name) return std::nullopt;
  return std::move(*name);
}

}  // namespace

std::expected<AppearanceRequest, std::string> appearance_input_canonicalize(AppearanceInput input) {
  if (!appearance_pair_agrees(input.color_by, input.color_field) ||
      !appearance_pair_agrees(input.size_by, input.size_field)) {
    return std::unexpected(std::string(kAppearanceContradictionMessage));
  }
  AppearanceRequest request;
  request.color_by = appearance_fold_name(std::move(input.color_by));
  request.size_by = appearance_fold_name(std::move(input.size_by));
  request.color_field = std::move(input.color_field);
  request.size_field = std::move(input.size_field);
  return request;
}

}  // namespace tarnel::visual

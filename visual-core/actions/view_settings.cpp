// The view-free parts of the settings actions: the appearance channels a request names and the
// references a steering request points at.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/actions/session_action.h"
#include "visual-core/appearance/appearance_input.h"

namespace tarnel::visual {

namespace {

bool settings_name_fits(std::string_view name) {
  return !name.empty() && name.size() <= kActionFieldNameMaxBytes;
}

}  // namespace

// A property reference needs one fitting name, a derived one needs both its calculation id and its
// column. A bad name and a reference of neither kind end in the same refusal.
std::expected<void, std::string> check_field_ref_names(const FieldRef& field) {
  if (const auto* property = field.as<FieldRef::Property>()) {
    if (settings_name_fits(property->name)) return {};
  } else if (const auto* derived = field.as<FieldRef::Derived>()) {
    if (settings_name_fits(derived->calculation_id) && settings_name_fits(derived->column)) {
      return {};
    }
  }
  return std::unexpected(std::string(kFieldRefNameBytes));
}

std::expected<std::optional<FieldRef>, std::string> appearance_channel(
    const ChannelNameInput& legacy, const ChannelFieldInput& canonical) {
  // An explicit null name says no more than an absent one.
  const std::optional<std::string> name = legacy ? *legacy : std::nullopt;
  std::optional<FieldRef> field;
  // Given both, the field must be the property reference of exactly that name: "age" beside a null
  // field, a derived field or the property "Age" is refused.
  if (name && canonical) {
    const std::optional<FieldRef>& given = *canonical;
    const FieldRef::Property* property = given ? given->as<FieldRef::Property>() : nullptr;
    if (property == nullptr || property->name != *name) {
      return std::unexpected(std::string(kAppearanceContradictionMessage));
    }
    field = *given;
  } else if (name) {
    field = FieldRef::property(*name);
  } else if (canonical) {
    field = *canonical;
  }
  // The names are checked after the two vocabularies are merged, so a legacy name meets the same
  // byte limits as a canonical one. A channel that ends up empty has nothing to check.
  if (field) {
    if (auto names = check_field_ref_names(*field); !names) {
      return std::unexpected(std::move(names).error());
    }
  }
  return field;
}

// Colour is resolved before size, so when both are bad the caller sees the colour refusal.
std::expected<Appearance, std::string> appearance_from_request(const AppearanceInput& input) {
  auto color = appearance_channel(input.color_by, input.color_field);
  if (!color) return std::unexpected(std::move(color).error());
  auto size = appearance_channel(input.size_by, input.size_field);
  if (!size) return std::unexpected(std::move(size).error());
  // The legacy names are derived again from the resolved fields, which keeps the two forms in
  // step. A derived reference has no legacy form and gives none.
  const auto property_name = [](const std::optional<FieldRef>& field) {
    const FieldRef::Property* property = field ? field->as<FieldRef::Property>() : nullptr;
    return property != nullptr ? std::optional<std::string>(property->name) : std::nullopt;
  };
  Appearance appearance;
  appearance.protocol_version = 10;
  // These two reads must come before the moves below, which empty the fields they read from.
  appearance.color_by = property_name(*color);
  appearance.size_by = property_name(*size);
  appearance.color_field = std::move(*color);
  appearance.size_field = std::move(*size);
  return appearance;
}

// Keeps the order and the repeats of `slots`. A slot past the end of the table, or one holding
// neither a type nor a node, is dropped, so the result can be shorter than the input and its
// positions need not match.
std::vector<ViewReference> steering_references(const SharedView& view, std::string_view generation,
                                               std::span<const std::uint32_t> slots) {
  std::vector<ViewReference> references;
  references.reserve(slots.size());
  for (const std::uint32_t slot : slots) {
    if (slot >= view.slots.entries.size()) continue;
    const SlotEntry& entry = view.slots.entries[slot];
    if (const auto* type = entry.as<SlotEntry::Type>()) {
      references.push_back(ViewReference::type(type->name));
    } else if (const auto* node = entry.as<SlotEntry::Node>()) {
      references.push_back(ViewReference::node(NodeHandle{std::string(generation), node->node}));
    }
  }
  return references;
}

}  // namespace tarnel::visual

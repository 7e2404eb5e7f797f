/*
 * Builds each channel's property reference from a copy of its name before moving the names into
 * the result; moving first would leave the references with moved-from strings.
 */
#include "visual-core/model/appearance.h"

#include <utility>

namespace tarnel::visual {

Appearance appearance_settings_new(std::optional<std::string> color_by,
                                   std::optional<std::string> size_by) {
  Appearance appearance;
  if (color_by) appearance.color_field = FieldRef::property(*color_by);
  if (size_by) appearance.size_field = FieldRef::property(*size_by);
  appearance.color_by = std::move(color_by);
  appearance.size_by = std::move(size_by);
  return appearance;
}

}  // namespace tarnel::visual

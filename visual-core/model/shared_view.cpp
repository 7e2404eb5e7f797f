#include "visual-core/model/shared_view.h"

#include <utility>

namespace tarnel::visual {

SharedView shared_view_new(SlotTable slots) {
  SharedView view;
  view.slots = std::move(slots);
  view.appearance = appearance_settings_new(std::nullopt, std::nullopt);
  return view;
}

SharedView shared_view_clone(const SharedView& view) {
  // Every member is a value type except the checkpoints, which are held through shared pointers to
  // immutable records: the member-wise copy is exactly the deep copy with shared checkpoints.
  return view;
}

}  // namespace tarnel::visual

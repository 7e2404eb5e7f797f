#pragma once
// The saved view the shared view corresponds to: set when a view is saved or restored by name,
// dirty while the view's content revision differs from the one recorded here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

enum class SavedViewStorage : std::uint8_t { Durable, Session };

// "durable", "session".
[[nodiscard]] std::string_view saved_view_storage_name(SavedViewStorage storage);

struct SavedViewMarker {
  std::string name;
  SavedViewStorage storage = SavedViewStorage::Session;
  // Decimal digits of the content revision at which the view was associated with this name.
  std::string content_revision;
  std::vector<ViewReference> selected;
  bool dirty = false;

  friend bool operator==(const SavedViewMarker&, const SavedViewMarker&) = default;
};

}  // namespace tarnel::visual

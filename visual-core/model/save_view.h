#pragma once
// The options of a request that saves the shared view under a name: which references to store as
// selected, and what a restore should frame. Absent members leave the view's own.

#include <optional>
#include <vector>

#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct SaveView {
  std::optional<std::vector<ViewReference>> selected;
  std::optional<BookmarkFocusRequest> focus;

  friend bool operator==(const SaveView&, const SaveView&) = default;
};

}  // namespace tarnel::visual

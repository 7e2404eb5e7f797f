#pragma once
// What a saved view asks the viewer to frame when it is restored: the whole view (`Fit`) or the
// listed references.

#include <utility>
#include <variant>
#include <vector>

#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct BookmarkFocusRequest {
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct References {
    std::vector<ViewReference> references;
    friend bool operator==(const References&, const References&) = default;
  };

  std::variant<Fit, References> focus = Fit{};

  [[nodiscard]] static BookmarkFocusRequest fit() { return {Fit{}}; }
  [[nodiscard]] static BookmarkFocusRequest references(std::vector<ViewReference> references) {
    return {References{std::move(references)}};
  }

  friend bool operator==(const BookmarkFocusRequest&, const BookmarkFocusRequest&) = default;
};

}  // namespace tarnel::visual

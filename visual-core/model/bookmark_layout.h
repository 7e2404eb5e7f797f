#pragma once
// The layout a bookmark saved: the requested and chosen kernels, the seed, and the position of
// each saved reference.

#include <optional>
#include <vector>

#include "visual-core/model/bookmark_reference.h"
#include "visual-core/model/layout_kernel.h"

namespace tarnel::visual {

struct BookmarkPosition {
  BookmarkReference reference;
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const BookmarkPosition&, const BookmarkPosition&) = default;
};

struct BookmarkLayout {
  LayoutKernel kernel_requested = LayoutKernel::Simulation;
  LayoutKernel kernel_chosen = LayoutKernel::Simulation;
  std::optional<BookmarkReference> seed;
  std::vector<BookmarkPosition> positions;

  friend bool operator==(const BookmarkLayout&, const BookmarkLayout&) = default;
};

}  // namespace tarnel::visual

/*
 * Spells a detail tier by using its enum value as an index.
 */
#include "visual-core/model/meta_graph.h"

#include <array>
#include <cstddef>

namespace tarnel::visual {

std::string_view detail_tier_name(DetailTier tier) {
  // Keep the enum's order; TopTypes is 2, so it yields "top-types".
  static constexpr std::array<std::string_view, 4> kDetailTierNames = {"full", "compact",
                                                                       "top-types", "summary"};
  return kDetailTierNames[static_cast<std::size_t>(tier)];
}

}  // namespace tarnel::visual

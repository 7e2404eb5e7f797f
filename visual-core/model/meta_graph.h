#pragma once
// The meta-graph's summary records: how much detail the meta-graph shows (its tier, chosen from
// the number of user node types) and the five counts of its statistics.

#include <cstdint>
#include <string_view>

namespace tarnel::visual {

enum class DetailTier : std::uint8_t { Full, Compact, TopTypes, Summary };

// "full", "compact", "top-types", "summary".
[[nodiscard]] std::string_view detail_tier_name(DetailTier tier);

struct MetaGraphStats {
  std::uint32_t node_count = 0;
  std::uint32_t edge_count = 0;
  std::uint32_t node_type_count = 0;
  std::uint32_t relationship_type_count = 0;
  std::uint32_t core_type_count = 0;

  friend bool operator==(const MetaGraphStats&, const MetaGraphStats&) = default;
};

}  // namespace tarnel::visual

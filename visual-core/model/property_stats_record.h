#pragma once
// The property statistics of one node type: per property its value type, fill and distinct counts,
// example values and a role, the names offered for colour (categorical) and for size (numeric), and
// the property to caption the type's nodes by when one stands out. Plain data; the description
// that fills it is query/property_stats.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/value_tree.h"

namespace tarnel::visual {

// Types of more nodes than this are described from a sample.
inline constexpr std::uint32_t kExactScanCeiling = 200'000;

enum class PropertyRole : std::uint8_t { Numeric, Categorical, Unsuitable };

// "numeric", "categorical", "unsuitable".
[[nodiscard]] constexpr std::string_view property_role_name(PropertyRole role) {
  switch (role) {
    case PropertyRole::Numeric:
      return "numeric";
    case PropertyRole::Categorical:
      return "categorical";
    case PropertyRole::Unsuitable:
      break;
  }
  return "unsuitable";
}

struct PropertyStat {
  std::string name;
  std::string value_type;
  std::uint32_t non_null = 0;
  std::uint32_t unique = 0;
  std::vector<engine::json::Value> values;
  std::optional<engine::json::Value> sample;
  bool approx = false;
  PropertyRole role = PropertyRole::Unsuitable;

  friend bool operator==(const PropertyStat&, const PropertyStat&) = default;
};

struct PropertyStatsResponse {
  std::uint32_t protocol_version = 10;
  std::string node_type;
  std::uint32_t node_count = 0;
  bool sampled = false;
  std::uint32_t exact_scan_ceiling = kExactScanCeiling;
  // By non_null descending, then name in byte order.
  std::vector<PropertyStat> properties;
  std::vector<std::string> numeric_candidates;
  std::vector<std::string> categorical_candidates;
  std::optional<std::string> caption_candidate;

  friend bool operator==(const PropertyStatsResponse&, const PropertyStatsResponse&) = default;
};

}  // namespace tarnel::visual

/*
 * Turns metric names into one-byte codes by scanning a small fixed table, and settles the code of
 * a retrieval from the request first and the index's stored name second.
 */
#include "engine/datatypes/vector_metric.h"

#include <array>
#include <utility>

namespace tarnel::engine {

std::uint8_t vector_metric_from_name(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> kNames = {{
      {"cosine", kMetricCosine},
      {"dot_product", kMetricDotProduct},
      {"euclidean", kMetricEuclidean},
      {"poincare", kMetricPoincare},
  }};
  for (const auto& [text, code] : kNames) {
    if (text == name) return code;
  }
  return kMetricUnknown;
}

std::uint8_t parse_vector_metric(std::uint8_t requested,
                                 std::optional<std::string_view> stored) noexcept {
  // An explicit request wins without the stored name being looked at, so an unknown stored name
  // matters only when nothing was requested.
  if (requested != kMetricUnknown) return requested;
  if (!stored) return kMetricCosine;
  return vector_metric_from_name(*stored);
}

}  // namespace tarnel::engine

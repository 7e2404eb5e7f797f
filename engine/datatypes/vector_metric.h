#pragma once
// Vector distance metrics: stored and requested by name, carried inside the engine as a one-byte
// code. Names match exactly (byte for byte, case-sensitive, no trimming).
//
//   0 "cosine"   1 "dot_product"   2 "euclidean"   3 "poincare"   255 unknown or not given

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnel::engine {

inline constexpr std::uint8_t kMetricCosine = 0;
inline constexpr std::uint8_t kMetricDotProduct = 1;
inline constexpr std::uint8_t kMetricEuclidean = 2;
inline constexpr std::uint8_t kMetricPoincare = 3;
inline constexpr std::uint8_t kMetricUnknown = 255;

// The code of a metric name; 255 for any other text.
[[nodiscard]] std::uint8_t vector_metric_from_name(std::string_view name) noexcept;

// The metric of a retrieval: the requested code unless it is 255; else cosine when the index
// stores no name, else the stored name's code (255 for an unknown name, which the caller reports).
[[nodiscard]] std::uint8_t parse_vector_metric(std::uint8_t requested,
                                               std::optional<std::string_view> stored) noexcept;

}  // namespace tarnel::engine

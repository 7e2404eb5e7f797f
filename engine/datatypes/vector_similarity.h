#pragma once
// Similarity of a query vector to stored vectors under the four metrics of vector_metric.h: for
// every metric a higher score means more similar.
//
//   cosine       dot(q, v) / (|q| |v|), 0 when |q| |v| is not above 0
//   dot_product  dot(q, v)
//   euclidean    -|q - v|
//   poincare     -arcosh(1 + 2 |q - v|^2 / ((1 - |q|^2)(1 - |v|^2))), each factor at least 1e-7
//
// A query is prepared once (its norm for cosine, its kernel otherwise) and scored against many
// stored vectors; cosine takes the stored vector's norm from the caller. All arithmetic is in
// 32-bit floats. The sums run over blocks of eight components in two four-lane accumulators, then
// the last components one by one, so results may differ from a plain left-to-right sum in the
// last bits. Both vectors have the same dimension: callers refuse a mismatch before scoring.
//
// Pure functions; a prepared query holds no heap storage.

#include <cstdint>
#include <span>

namespace tarnel::engine {

using VectorKernel = float (*)(std::span<const float> query, std::span<const float> stored);

struct PreparedVectorQuery {
  std::uint8_t metric = 0;        // the metric code of vector_metric.h
  float query_norm = 0;           // cosine only
  VectorKernel kernel = nullptr;  // every metric but cosine
};

[[nodiscard]] float dot_product_f32(std::span<const float> a, std::span<const float> b);
[[nodiscard]] float euclidean_similarity_f32(std::span<const float> a, std::span<const float> b);
[[nodiscard]] float poincare_similarity_f32(std::span<const float> a, std::span<const float> b);

// Requires: `metric` is one of the four codes (an unknown code prepares for cosine).
[[nodiscard]] PreparedVectorQuery vector_metric_prepare(std::uint8_t metric,
                                                        std::span<const float> query);

// `stored_norm` is used unchanged, by cosine only.
[[nodiscard]] float vector_metric_score(const PreparedVectorQuery& prepared,
                                        std::span<const float> query, std::span<const float> stored,
                                        float stored_norm);

}  // namespace tarnel::engine

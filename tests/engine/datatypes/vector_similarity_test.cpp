#include "engine/datatypes/vector_similarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {
namespace vector_similarity_tests {
namespace {

using Vec = std::vector<float>;

float score(std::uint8_t metric, const Vec& q, const Vec& v) {
  const PreparedVectorQuery prepared = vector_metric_prepare(metric, q);
  return vector_metric_score(prepared, q, v, std::sqrt(dot_product_f32(v, v)));
}

TEST(VectorSimilarity, ScoresEachMetricHigherForCloserVectors) {
  struct Case {
    const char* name;
    std::uint8_t metric;
    Vec q;
    Vec v;
    float expected;
  };
  const float poincare_half = -std::log(1.0f + 2.0f * 0.25f / 0.75f +
                                        std::sqrt(std::pow(1.0f + 2.0f * 0.25f / 0.75f, 2) - 1));
  const std::vector<Case> cases{
      {"cosine of a vector with itself", kMetricCosine, {1, 2, 3}, {1, 2, 3}, 1.0f},
      {"cosine of a zero vector", kMetricCosine, {0, 0}, {1, 2}, 0.0f},
      {"cosine of orthogonal vectors", kMetricCosine, {1, 0}, {0, 5}, 0.0f},
      {"dot product", kMetricDotProduct, {1, 2, 3}, {4, 5, 6}, 32.0f},
      {"euclidean", kMetricEuclidean, {0, 0}, {3, 4}, -5.0f},
      {"poincare of identical vectors", kMetricPoincare, {0.1f, 0.2f}, {0.1f, 0.2f}, 0.0f},
      {"poincare", kMetricPoincare, {0, 0}, {0.5f, 0}, poincare_half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(score(c.metric, c.q, c.v), c.expected, 1e-5);
  }
  EXPECT_NEAR(poincare_half, -1.0986f, 1e-4);
}

TEST(VectorSimilarity, CosineUsesTheStoredNormAsGiven) {
  const Vec q{1, 0};
  const PreparedVectorQuery prepared = vector_metric_prepare(kMetricCosine, q);
  EXPECT_EQ(vector_metric_score(prepared, q, Vec{1, 0}, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(vector_metric_score(prepared, q, Vec{1, 0}, 2.0f), 0.5f);
}

TEST(VectorSimilarity, ClampsPoincarePointsOnOrBeyondTheRim) {
  const float s = poincare_similarity_f32(Vec{0, 0}, Vec{1.5f, 0});
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_LT(s, -5.0f);
}

TEST(VectorSimilarity, SumsBlocksAndTailsAlike) {
  for (std::size_t n : {7u, 8u, 9u, 17u}) {
    SCOPED_TRACE(n);
    Vec a(n);
    Vec b(n);
    double plain = 0;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = 0.5f + static_cast<float>(i);
      b[i] = 1.0f - 0.25f * static_cast<float>(i);
      plain += static_cast<double>(a[i]) * b[i];
      squares += std::pow(static_cast<double>(a[i]) - b[i], 2);
    }
    EXPECT_NEAR(dot_product_f32(a, b), plain, 1e-3);
    EXPECT_NEAR(euclidean_similarity_f32(a, b), -std::sqrt(squares), 1e-3);
  }
}

}  // namespace
}  // namespace vector_similarity_tests
}  // namespace tarnel::engine

/*
 * Tests the similarity scores of float vectors, where a higher score means closer, so distances
 * come back negated. The first tests go through the prepared query or a single kernel and compare
 * with values worked out by hand or in double. The last one rebuilds the kernels' sums in plain
 * float code and demands identical bits.
 */
#include "engine/datatypes/vector_similarity.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datatypes/vector_metric.h"

namespace tarnel::engine {
namespace vector_similarity_tests {
namespace {

using Vec = std::vector<float>;

// Passes the true norm of v, the root of its dot product with itself, in the place where a caller
// may hand over a stored one.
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
  // The distance is acosh(x), written as log(x + sqrt(x^2 - 1)). With q at the origin and v at
  // 0.5, the squared distance is 0.25 and 1 - |v|^2 is 0.75, so x = 1.6667, the root is 1.3333 and
  // the score is -log(3).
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
  // Guards the expected value itself: -log(3) is about -1.0986.
  EXPECT_NEAR(poincare_half, -1.0986f, 1e-4);
}

// The vector's real norm is 1, yet a given norm of 2 halves the score to 0.5, so the norm is not
// recomputed. A norm of 0 gives 0 instead of a division by zero.
TEST(VectorSimilarity, CosineUsesTheStoredNormAsGiven) {
  const Vec q{1, 0};
  const PreparedVectorQuery prepared = vector_metric_prepare(kMetricCosine, q);
  EXPECT_EQ(vector_metric_score(prepared, q, Vec{1, 0}, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(vector_metric_score(prepared, q, Vec{1, 0}, 2.0f), 0.5f);
}

TEST(VectorSimilarity, ClampsPoincarePointsOnOrBeyondTheRim) {
  // Here 1 - |v|^2 is -1.25, which would make the argument of acosh 1 + 2 * 2.25 / -1.25 = -2.6,
  // outside its domain, and the score NaN without the clamp.
  const float s = poincare_similarity_f32(Vec{0, 0}, Vec{1.5f, 0});
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_LT(s, -5.0f);
}

TEST(VectorSimilarity, SumsBlocksAndTailsAlike) {
  // Blocks hold 8 components: 7 is a tail alone, 8 a block alone, 9 a block and one more, 17 two
  // blocks and one more.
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

// The documented summation order, one float at a time: lane k of the low and high accumulators
// takes components 8j + k and 8j + 4 + k, the lanes are added pairwise, then the tail in order.
template <class Term>
float documented_order_sum(const Vec& a, const Vec& b, Term term) {
  float low[4] = {0, 0, 0, 0};
  float high[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    for (std::size_t k = 0; k < 4; ++k) {
      low[k] += term(a[i + k], b[i + k]);
      high[k] += term(a[i + 4 + k], b[i + 4 + k]);
    }
  }
  // Float addition is not associative, so regrouping these terms could change the last bits.
  float sum = (low[0] + high[0]) + (low[1] + high[1]) + (low[2] + high[2]) + (low[3] + high[3]);
  for (; i < a.size(); ++i) sum += term(a[i], b[i]);
  return sum;
}

float bits_product(float x, float y) { return x * y; }
float bits_squared_difference(float x, float y) { return (x - y) * (x - y); }

// Stored HNSW graphs were built with these sums: the kernels must keep the order bit for bit.
TEST(VectorSimilarity, SumsInTheDocumentedOrderBitForBit) {
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the result lies in [-1, 1). The
    // fixed seed repeats the same vectors on each run.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  };
  for (const std::size_t n : {0u, 1u, 3u, 8u, 13u, 64u, 100u, 128u, 384u, 1001u}) {
    SCOPED_TRACE(n);
    for (int round = 0; round < 20; ++round) {
      Vec a(n);
      Vec b(n);
      for (std::size_t i = 0; i < n; ++i) {
        a[i] = next() * 1000.0f;
        b[i] = next() * 0.001f;
      }
      const float dot = documented_order_sum(a, b, bits_product);
      const float squares = documented_order_sum(a, b, bits_squared_difference);
      // Comparing bits is stricter than comparing floats, since it tells -0.0 from 0.0: for n = 0
      // the Euclidean score must be -0.0, the negated root of an empty sum.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(dot_product_f32(a, b)),
                std::bit_cast<std::uint32_t>(dot));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(euclidean_similarity_f32(a, b)),
                std::bit_cast<std::uint32_t>(-std::sqrt(squares)));
    }
  }
}

}  // namespace
}  // namespace vector_similarity_tests
}  // namespace tarnel::engine

#include "engine/graph/indexes/hnsw_distance.h"

#include "engine/datatypes/vector_metric.h"
#include "engine/datatypes/vector_similarity.h"

namespace tarnel::engine {
namespace {

float distance(std::uint8_t metric, std::span<const float> a, float norm_a,
               std::span<const float> b, float norm_b) {
  switch (metric) {
    case kMetricCosine: {
      const float d = norm_a * norm_b;
      if (!(d > 0.0f)) return 1.0f;
      return 1.0f - dot_product_f32(a, b) / d;
    }
    case kMetricDotProduct:
      return -dot_product_f32(a, b);
    default:
      return -euclidean_similarity_f32(a, b);
  }
}

}  // namespace

float hnsw_query_distance(const HnswVectorView& view, std::span<const float> query,
                          float query_norm, std::uint32_t slot) {
  return distance(view.metric, query, query_norm, view.vector(slot), view.norms[slot]);
}

float hnsw_slot_distance(const HnswVectorView& view, std::uint32_t a, std::uint32_t b) {
  return distance(view.metric, view.vector(a), view.norms[a], view.vector(b), view.norms[b]);
}

}  // namespace tarnel::engine

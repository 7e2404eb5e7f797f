#include "engine/graph/indexes/hnsw_distance.h"

namespace tarnel::engine {
namespace {

float distance_in_form(std::uint8_t metric, std::span<const float> a, float norm_a,
                       std::span<const float> b, float norm_b) {
  switch (hnsw_distance_form(metric)) {
    case HnswDistanceForm::Cosine:
      return hnsw_form_distance<HnswDistanceForm::Cosine>(a, norm_a, b, norm_b);
    case HnswDistanceForm::DotProduct:
      return hnsw_form_distance<HnswDistanceForm::DotProduct>(a, norm_a, b, norm_b);
    case HnswDistanceForm::Euclidean:
      break;
  }
  return hnsw_form_distance<HnswDistanceForm::Euclidean>(a, norm_a, b, norm_b);
}

}  // namespace

float hnsw_query_distance(const HnswVectorView& view, std::span<const float> query,
                          float query_norm, std::uint32_t slot) {
  return distance_in_form(view.metric, query, query_norm, view.vector(slot), view.norms[slot]);
}

float hnsw_slot_distance(const HnswVectorView& view, std::uint32_t a, std::uint32_t b) {
  return distance_in_form(view.metric, view.vector(a), view.norms[a], view.vector(b),
                          view.norms[b]);
}

}  // namespace tarnel::engine

/*
 * Answers a nearest-nodes query by brute force: it reads the parameters and output columns,
 * resolves the node list of the target type, measures every node that resolves, and sorts just as
 * many candidates as it returns. Distances travel as plain doubles with infinity standing for "no
 * position", so one finite test decides which nodes become candidates. Rows reach the sink only
 * after the sort, so a failing parameter, column or type leaves it untouched.
 */
#include "engine/graph/cypher/procedures/nearest_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/geometry/geodesic.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/procedures/rule_builders.h"
#include "engine/graph/cypher/procedures/rule_dispatch.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kProcedure = "tn_knn";
constexpr double kUnmeasured = std::numeric_limits<double>::infinity();

struct KnnCandidate {
  double distance = 0;
  std::uint32_t node = 0;
};

// An absent property and a value that number_of cannot convert both come back as nullopt, so the
// caller has one case to test.
std::optional<double> coordinate(const ValueLookup& lookup) {
  const Value* value = lookup.get();
  return value != nullptr ? number_of(*value) : std::nullopt;
}

// Metres from (lat, lon) to the node; infinite when the node has no usable position.
double distance_to(const NodeView& view, const records::SpatialConfig& config, double lat,
                   double lon) {
  double distance = kUnmeasured;
  if (config.location) {
    const auto node_lat =
        coordinate(node_view_stored_property(view, InternedKey::of(config.location->first)));
    const auto node_lon =
        coordinate(node_view_stored_property(view, InternedKey::of(config.location->second)));
    // Both coordinates are needed; a node with a latitude but no numeric longitude stays at
    // infinity and falls through to the geometry.
    if (node_lat && node_lon) distance = geodesic_distance(lat, lon, *node_lat, *node_lon);
  }
  if (distance == kUnmeasured && config.geometry) {
    const ValueLookup wkt = node_view_stored_property(view, InternedKey::of(*config.geometry));
    if (wkt.get() != nullptr && wkt.get()->kind() == ValueKind::String) {
      if (const auto centroid = wkt_centroid(wkt.get()->as_string())) {
        distance = geodesic_distance(lat, lon, centroid->lat, centroid->lon);
      }
    }
  }
  return distance;
}

}  // namespace

RuleStatus rule_tn_knn(const DirGraph& graph, const PropMap& params,
                       std::span<const YieldItem> yield_items, RuleRowSink& sink) {
  TARNEL_TRY(const double lat, required_numeric_param(params, "lat"));
  TARNEL_TRY(const double lon, required_numeric_param(params, "lon"));
  TARNEL_TRY(const std::string target_type,
             required_string_param(params, "target_type", kProcedure));
  // The clamp comes before the cast: k = -3 becomes 1, whereas casting it first would give a huge
  // unsigned count. Without a k the fallback is 10.
  const std::uint64_t k =
      static_cast<std::uint64_t>(std::max<std::int64_t>(param_int_or(params, "k", 10), 1));
  TARNEL_TRY(const std::string node_column, required_yield_column(yield_items, kProcedure, "node"));
  TARNEL_TRY(const std::string distance_column,
             required_yield_column(yield_items, kProcedure, "distance_m"));
  TARNEL_TRY(const TypeNodeList nodes, resolve_rule_type_nodes(graph, target_type));
  const auto config = graph.declarations.spatial_configs.find(target_type);
  // Tested after the parameters, yield columns and type have been resolved, so those errors are
  // still reported for a type without a spatial configuration.
  if (config == graph.declarations.spatial_configs.end()) return {};

  std::vector<KnnCandidate> candidates;
  candidates.reserve(nodes.size());
  for (const std::uint32_t node : nodes) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    if (!view) continue;
    const double distance = distance_to(*view, config->second, lat, lon);
    // Drops NaN as well as infinity; a NaN would break the strict ordering that the sort below
    // needs.
    if (std::isfinite(distance)) candidates.push_back(KnnCandidate{distance, node});
  }
  // Nearest first; equal distances give the higher node index first.
  const auto nearer = [](const KnnCandidate& a, const KnnCandidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    // Makes the order total. With k = 1 and nodes 4 and 9 both 12.5 m away, node 9 is kept;
    // partial_sort is not stable, so without this the choice would be unspecified.
    return a.node > b.node;
  };
  // The sort's middle iterator must not pass the end: k = 10 with 3 candidates keeps 3.
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(k, candidates.size()));
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept),
                    candidates.end(), nearer);
  for (std::size_t i = 0; i < kept; ++i) {
    ResultRow row = single_node_row(node_column, candidates[i].node);
    bindings_insert_value(row.projected, distance_column, Value::float64(candidates[i].distance));
    sink.push(std::move(row));
  }
  return {};
}

}  // namespace tarnel::engine::cypher

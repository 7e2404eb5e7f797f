/*
 * Gathers the distinct nodes of the incoming rows, turns each into a feature vector or a
 * geographic point, clusters the points and maps the labels back to nodes. Nodes without a usable
 * point are skipped, so points are numbered separately from nodes, and `node_of` carries each
 * point back to its node. A node that lacks a value is merely left out, while an error from
 * reading a property ends the whole call. The settings are read once, before any node is looked
 * at, and decide both the mode and the algorithm.
 */
#include "engine/graph/cypher/procedures/cluster_procedure.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/base/call_deadline.h"
#include "engine/base/unicode_text.h"
#include "engine/graph/algorithms/cluster_points.h"
#include "engine/graph/algorithms/dbscan.h"
#include "engine/graph/algorithms/geographic_dbscan.h"
#include "engine/graph/algorithms/kmeans.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/procedures/procedure_params.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

// The variable name that PropertyReader both binds and looks up; the two uses must agree or no
// property would be found.
constexpr std::string_view kNode = "n";

// read_settings passes the same numeric defaults again as fallbacks and overwrites these fields,
// so a changed default has to be changed in both places.
struct Settings {
  std::string method = "dbscan";
  double eps = 0.5;
  std::uint64_t min_points = 3;
  std::uint64_t k = 5;
  std::uint64_t max_iterations = 100;
  bool normalize = false;
  std::optional<std::vector<std::string>> properties;
};

// A `method` that is not a String or a `normalize` that is not a Boolean is ignored and the
// default stays. An unknown method name passes through here in lower case and is refused by
// execute_cluster_procedure.
Settings read_settings(const PropMap& params) {
  Settings s;
  if (const Value* method = prop_map_lookup(params, "method");
      method != nullptr && method->kind() == ValueKind::String) {
    s.method = std::string(method->as_string());
  }
  s.method = unicode_lower(s.method);
  s.eps = param_f64(params, "eps", 0.5);
  s.min_points = param_usize(params, "min_points", 3);
  s.k = param_usize(params, "k", 5);
  s.max_iterations = param_usize(params, "max_iterations", 100);
  if (const Value* normalize = prop_map_lookup(params, "normalize");
      normalize != nullptr && normalize->kind() == ValueKind::Boolean) {
    s.normalize = normalize->as_boolean();
  }
  // Items that are not Strings are dropped, and a list left with no names counts as not given. So
  // [1, "age"] selects the numeric mode on "age", while [1] leaves the spatial mode in force.
  if (const Value* properties = prop_map_lookup(params, "properties")) {
    std::vector<std::string> names;
    for (const Value& item : value_to_list(*properties)) {
      if (item.kind() == ValueKind::String) names.emplace_back(item.as_string());
    }
    if (!names.empty()) s.properties = std::move(names);
  }
  return s;
}

// Reads properties through the executor's own property access by way of a one-row binding, built
// once and reused for each read of the node. It keeps a reference to the executor and must not
// outlive it.
class PropertyReader {
 public:
  PropertyReader(const CypherExecutor& executor, std::uint32_t node) : executor_(executor) {
    bindings_insert_node(row_.node_bindings, std::string(kNode), node);
  }
  Result<Value, EngineError> read(std::string_view name) const {
    return evaluate_property_access(executor_, kNode, name, row_);
  }

 private:
  const CypherExecutor& executor_;
  ResultRow row_;
};

std::optional<double> coordinate(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Float64:
      return v.as_float64();
    case ValueKind::Int64:
      return static_cast<double>(v.as_int64());
    case ValueKind::String:
      return read_float(v.as_string());
    default:
      return std::nullopt;
  }
}

// The node's type name; none for a node storage does not hold.
Result<std::optional<std::string_view>, EngineError> type_name(const DirGraph& graph,
                                                               std::uint32_t node) {
  // A node without a type yields none and is skipped by the callers, but a type key the interner
  // cannot resolve is an error and ends the call.
  const std::optional<InternedKey> type = backend_node_type(graph.backend, node);
  if (!type) return std::nullopt;
  TARNEL_TRY(const std::string_view name, graph.interner.resolve(*type));
  return std::optional<std::string_view>(name);
}

Result<std::optional<algorithms::GeoPoint>, EngineError> position(const CypherExecutor& executor,
                                                                  std::uint32_t node) {
  const DirGraph& graph = executor.graph();
  TARNEL_TRY(const auto type, type_name(graph, node));
  if (!type) return std::nullopt;
  const auto& configs = graph.declarations.spatial_configs;
  const auto config = configs.find(std::string(*type));
  if (config == configs.end()) return std::nullopt;
  const PropertyReader reader(executor, node);
  // The configured location is a pair with the latitude field first and the longitude field
  // second.
  const std::string lat_name =
      config->second.location ? config->second.location->first : "latitude";
  const std::string lon_name =
      config->second.location ? config->second.location->second : "longitude";
  TARNEL_TRY(const Value lat, reader.read(lat_name));
  TARNEL_TRY(const Value lon, reader.read(lon_name));
  const auto y = coordinate(lat);
  const auto x = coordinate(lon);
  // Both coordinates must be readable. A node with a latitude but no longitude goes on to the
  // geometry instead of giving half a point.
  if (y && x) return algorithms::GeoPoint{*y, *x};
  if (!config->second.geometry) return std::nullopt;
  TARNEL_TRY(const Value wkt, reader.read(*config->second.geometry));
  if (wkt.kind() != ValueKind::String) return std::nullopt;
  const auto centre = wkt_centroid(wkt.as_string());
  if (!centre) return std::nullopt;
  return algorithms::GeoPoint{centre->lat, centre->lon};
}

// The first property that is not numeric drops the whole node, so each point has exactly one
// feature per name, in the order of `names`, and the points can be compared feature by feature.
Result<std::optional<algorithms::FeaturePoint>, EngineError> vector_of(
    const CypherExecutor& executor, std::uint32_t node, const std::vector<std::string>& names) {
  TARNEL_TRY(const auto type, type_name(executor.graph(), node));
  if (!type) return std::nullopt;
  const PropertyReader reader(executor, node);
  algorithms::FeaturePoint point;
  for (const std::string& name : names) {
    TARNEL_TRY(const Value v, reader.read(name));
    const auto f = number_of(v);
    if (!f) return std::nullopt;
    point.push_back(*f);
  }
  return point;
}

std::string quoted_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += fmt::format("\"{}\"", names[i]);
  }
  return out + "]";
}

}  // namespace

Result<std::vector<ResultRow>, EngineError> execute_cluster_procedure(
    const CypherExecutor& executor, const PropMap& params, std::span<const YieldItem> yield_items,
    const std::vector<ResultRow>& incoming) {
  const Settings settings = read_settings(params);

  std::vector<std::uint32_t> nodes;
  std::unordered_set<std::uint32_t> seen;
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    for (const auto& [name, node] : incoming[i].node_bindings) {
      // A node counts once however many rows or variables bind it. Repeats would act as extra
      // neighbours at distance zero and could make a dense cluster out of one node. The vector
      // keeps first-seen order, which the set does not.
      if (seen.insert(node).second) nodes.push_back(node);
    }
  }
  if (nodes.empty()) {
    return std::unexpected(
        EngineError::execution("cluster() requires a preceding MATCH clause that binds nodes"));
  }
  // Tested before any property is read. The code below relies on it, since it takes whatever is
  // not "dbscan" to be k-means.
  if (settings.method != "dbscan" && settings.method != "kmeans") {
    return std::unexpected(EngineError::execution(
        fmt::format("Unknown clustering method '{}'. Available: dbscan, kmeans", settings.method)));
  }

  // check_stop covers only the loops here, so the clustering calls are given the deadline and
  // cancel flag to test for themselves.
  const CallDeadline deadline{executor.deadline, executor.cancel};
  std::vector<std::size_t> node_of;  // feature row -> position in `nodes`
  std::vector<algorithms::ClusterLabel> labels;
  if (settings.properties) {
    std::vector<algorithms::FeaturePoint> points;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      TARNEL_TRY_VOID(check_stop(executor, i));
      TARNEL_TRY(auto point, vector_of(executor, nodes[i], *settings.properties));
      if (!point) continue;
      points.push_back(std::move(*point));
      // Grows in step with `points`. With nodes {7, 9, 12} where 9 lacks a property, `node_of` is
      // {0, 2}, so point 1 leads to node 12.
      node_of.push_back(i);
    }
    if (points.empty()) {
      return std::unexpected(
          EngineError::execution(fmt::format("No nodes have all required numeric properties: {}",
                                             quoted_names(*settings.properties))));
    }
    // Scaling comes after the skipping, so only nodes that count set the range of a feature, and
    // before the clustering, so `eps` applies to scaled values: 0.5 is then half the range of one
    // feature.
    if (settings.normalize) algorithms::clustering_normalize_features(points);
    labels =
        settings.method == "dbscan"
            ? algorithms::clustering_dbscan_neighbors(points, settings.min_points, deadline,
                                                      settings.eps)
            : algorithms::clustering_kmeans(points, settings.k, settings.max_iterations, deadline);
  } else {
    std::vector<algorithms::GeoPoint> points;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      TARNEL_TRY_VOID(check_stop(executor, i));
      TARNEL_TRY(const auto point, position(executor, nodes[i]));
      if (!point) continue;
      points.push_back(*point);
      node_of.push_back(i);
    }
    if (points.empty()) {
      return std::unexpected(EngineError::execution(
          "No nodes have spatial data. Either configure spatial fields with "
          "set_spatial_config() or provide explicit 'properties' parameter."));
    }
    if (settings.method == "dbscan") {
      labels = algorithms::cluster_geographic_dbscan(points, settings.min_points, deadline,
                                                     settings.eps);
    } else {
      std::vector<algorithms::FeaturePoint> features;
      features.reserve(points.size());
      // Spatial k-means treats latitude and longitude as two plain features, so its distances are
      // in coordinate units, not metres.
      for (const auto& p : points) features.push_back({p.latitude, p.longitude});
      labels =
          algorithms::clustering_kmeans(features, settings.k, settings.max_iterations, deadline);
    }
  }
  // The clustering calls return plain labels and no error, so a stop during them is reported here,
  // before their labels become rows. Index 0 makes the test happen at once instead of waiting for
  // the interval.
  TARNEL_TRY_VOID(check_stop(executor, 0));

  std::vector<ResultRow> rows;
  rows.reserve(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    // Two steps lead back to the node: the label names its point, which need not equal `i`, and
    // `node_of` turns that point into a position in `nodes`.
    const std::uint32_t node = nodes[node_of[labels[i].point]];
    ResultRow row;
    for (const YieldItem& item : yield_items) {
      // `YIELD cluster AS c` binds `c`. The node goes into the node bindings and the cluster
      // number into the projected values; other yield names bind nothing.
      std::string output = item.alias.value_or(item.name);
      if (item.name == "node") {
        bindings_insert_node(row.node_bindings, std::move(output), node);
      } else if (item.name == "cluster") {
        bindings_insert_value(row.projected, std::move(output), Value::int64(labels[i].cluster));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarnel::engine::cypher

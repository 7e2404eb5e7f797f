/*
 * Resolves a node to a record of its geometry, location and centroid, and keeps it in the run's
 * cache. On a miss the record is built from the node's properties, chosen by the spatial
 * configuration of its type or, without one, by conventional names; the centroid is added last
 * because it derives from the geometry. A record can also be made straight from WKT text, without
 * a node or the cache. The join helpers then pick from a record either a shape with bounds or a
 * point.
 */
#include "engine/graph/cypher/exec/expression/node_geometry.h"

#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/wkt_geometry_cache.h"
#include "engine/graph/cypher/values/numeric_conversions.h"

namespace tarnel::engine::cypher {
namespace {

// Names the sole binding of NodeReader's private row; the constructor and read must use the same
// name.
constexpr std::string_view kGeometryNodeVariable = "n";

// Reads the properties of one node by name, as queries read them on every backend.
class NodeReader {
 public:
  NodeReader(const CypherExecutor& executor, std::uint32_t node) : executor_(executor) {
    bindings_insert_node(row_.node_bindings, std::string(kGeometryNodeVariable), node);
  }

  Result<Value, EngineError> read(std::string_view name) const {
    return evaluate_property_access(executor_, kGeometryNodeVariable, name, row_);
  }

  // The property's WKT through the graph's cache; none when it is not text that reads.
  Result<std::optional<SpatialShape>, EngineError> shape(std::string_view name) const {
    TARNEL_TRY(const Value value, read(name));
    if (value.kind() != ValueKind::String) return std::nullopt;
    auto parsed = parse_wkt_cached(executor_.graph(), value.as_string());
    if (!parsed) return std::nullopt;
    return spatial_shape(std::move(*parsed));
  }

  // (x = longitude, y = latitude) when both properties are numbers.
  Result<std::optional<GeoPoint>, EngineError> point(std::string_view lat,
                                                     std::string_view lon) const {
    TARNEL_TRY(const Value la, read(lat));
    TARNEL_TRY(const Value lo, read(lon));
    const std::optional<double> y = number_of(la);
    const std::optional<double> x = number_of(lo);
    if (!x || !y) return std::nullopt;
    // Latitude 59.9 and longitude 10.7 become GeoPoint{10.7, 59.9}.
    return GeoPoint{*x, *y};
  }

 private:
  const CypherExecutor& executor_;
  ResultRow row_;
};

// Named shapes and points that cannot be read are left out of their maps, not stored empty.
// has_spatial_data is not touched, so it keeps its initial value even when no property yields
// anything.
Status<EngineError> read_configured(const NodeReader& reader, const records::SpatialConfig& config,
                                    NodeGeometry& record) {
  if (config.geometry) {
    TARNEL_TRY(record.geometry, reader.shape(*config.geometry));
  }
  if (config.location) {
    TARNEL_TRY(record.location, reader.point(config.location->first, config.location->second));
  }
  for (const auto& [name, property] : config.shapes) {
    TARNEL_TRY(auto shape, reader.shape(property));
    if (shape) record.shapes.emplace(name, std::move(*shape));
  }
  for (const auto& [name, fields] : config.points) {
    TARNEL_TRY(auto point, reader.point(fields.first, fields.second));
    if (point) record.points.emplace(name, *point);
  }
  return {};
}

// The first name that yields a value wins: with unreadable text in `geometry` and good WKT in
// `geom`, `geom` is used. Latitude and longitude are tried as fixed pairs, so a node with only
// `latitude` and `lon` gets no location.
Status<EngineError> read_conventional(const NodeReader& reader, NodeGeometry& record) {
  for (const std::string_view name : {"wkt_geometry", "geometry", "geom", "wkt"}) {
    TARNEL_TRY(record.geometry, reader.shape(name));
    if (record.geometry) break;
  }
  for (const auto& [lat, lon] : {std::pair{"latitude", "longitude"}, std::pair{"lat", "lon"}}) {
    TARNEL_TRY(record.location, reader.point(lat, lon));
    if (record.location) break;
  }
  record.has_spatial_data = record.geometry || record.location;
  return {};
}

// Works from the geometry alone; a record with just a location gets no centroid.
void add_centroid(NodeGeometry& record) {
  if (!record.geometry) return;
  if (auto c = geometry_centroid(*record.geometry->geometry))
    record.centroid = GeoPoint{c->lon, c->lat};
}

Result<NodeGeometry, EngineError> build_record(const CypherExecutor& executor, std::uint32_t node) {
  const DirGraph& graph = executor.graph();
  NodeGeometry record;
  const std::optional<InternedKey> type = backend_node_type(graph.backend, node);
  // This is a successful result, so the caller caches it and later lookups of the node skip the
  // build.
  if (!type) {
    record.has_spatial_data = false;
    return record;
  }
  TARNEL_TRY(const std::string_view type_name, graph.interner.resolve(*type));
  const NodeReader reader(executor, node);
  const auto& configs = graph.declarations.spatial_configs;
  // A configured type is read by its configuration alone, with no fall back to the conventional
  // names when its properties are missing.
  if (const auto it = configs.find(std::string(type_name)); it != configs.end()) {
    TARNEL_TRY_VOID(read_configured(reader, it->second, record));
  } else {
    TARNEL_TRY_VOID(read_conventional(reader, record));
  }
  add_centroid(record);
  return record;
}

}  // namespace

SpatialShape spatial_shape(SharedGeometry geometry) {
  // Computed in its own statement, before the move: braces initialize left to right, so calling it
  // inside them would dereference an emptied pointer.
  std::optional<GeoRect> bounds = bounding_rect(*geometry);
  return SpatialShape{std::move(geometry), bounds};
}

// Fills only the geometry and, where there is one, the centroid; the location stays empty.
std::optional<NodeGeometry> node_geometry_from_wkt(std::string_view wkt) {
  auto parsed = parse_wkt_geometry(wkt);
  if (!parsed) return std::nullopt;
  NodeGeometry record;
  record.geometry = spatial_shape(std::make_shared<const Geometry>(std::move(*parsed)));
  add_centroid(record);
  return record;
}

// Point geometries are refused here and served by join_location. The pointer leads into the
// record, so the record must outlive it.
const SpatialShape* join_shape(const NodeGeometry& record) {
  if (!record.geometry || !record.geometry->bounds) return nullptr;
  if (std::holds_alternative<GeoPoint>(record.geometry->geometry->kind)) return nullptr;
  return &*record.geometry;
}

// A location read from properties takes precedence over a point geometry.
std::optional<GeoPoint> join_location(const NodeGeometry& record) {
  if (record.location) return record.location;
  if (record.geometry) {
    if (const auto* p = std::get_if<GeoPoint>(&record.geometry->geometry->kind)) return *p;
  }
  return std::nullopt;
}

Result<std::shared_ptr<const NodeGeometry>, EngineError> node_geometry_cached(
    const CypherExecutor& executor, std::uint32_t node) {
  // The cache is the run's shared, internally locked state; every executor is created mutable.
  auto& cache = const_cast<GeometryCache&>(executor.geometry_cache);
  // No lock is held between this lookup and the insert, so two workers may both build the record.
  if (auto cached = cache.find(node)) return cached;
  TARNEL_TRY(NodeGeometry record, build_record(executor, node));
  // Returns what the cache holds, which may be another worker's record. A failed build returned
  // above and stored nothing, so the next call tries again.
  return cache.insert(node, std::make_shared<const NodeGeometry>(std::move(record)));
}

}  // namespace tarnel::engine::cypher

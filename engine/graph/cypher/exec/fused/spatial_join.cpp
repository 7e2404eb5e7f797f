/*
 * Pairs each probe node's point with the container nodes whose shape holds it. Containers with a
 * usable shape are collected first and their boxes indexed; each probe then queries the index, and
 * an exact test weeds out the box hits. Every remaining pair becomes a row binding both nodes, in
 * probe order. A leftover condition, if there is one, filters the rows at the end.
 */
#include "engine/graph/cypher/exec/fused/spatial_join.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/node_geometry.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/geometry/geos_context.h"

namespace tarnel::engine::cypher {
namespace {

// Deadline and cancel flag are tested after every this-many probes.
constexpr std::uint64_t kProbeStopStride = 2048;

// The tree stores the addresses of these records, so the vector holding them must not grow or move
// once the tree is built. The shared pointer keeps the geometry alive for the exact test.
struct Container {
  std::uint32_t node = 0;
  std::shared_ptr<const NodeGeometry> geometry;
};

// The library's reentrant calls need their context, so the deleter carries the handle, which must
// outlive the tree.
struct TreeDeleter {
  GEOSContextHandle_t handle;
  void operator()(GEOSSTRtree* tree) const {
    if (tree != nullptr) GEOSSTRtree_destroy_r(handle, tree);
  }
};

// The containers' bounding boxes in the library's R-tree. The box geometries stay alive with the
// tree, which may keep references to their envelopes.
class ContainerTree {
 public:
  ContainerTree(GEOSContextHandle_t h, const std::vector<Container>& containers)
      : h_(h), tree_(GEOSSTRtree_create_r(h, 10), TreeDeleter{h}) {
    if (!tree_) return;
    boxes_.reserve(containers.size());
    for (const Container& c : containers) {
      // Both dereferences rely on the caller having kept only containers for which `join_shape`
      // gives a shape.
      const GeoRect& box = *join_shape(*c.geometry)->bounds;
      // A diagonal of the box has the box as its envelope, even when the box is flat.
      GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
      if (seq == nullptr) continue;
      // A box from (0, 0) to (4, 2) becomes the line between those two points.
      GEOSCoordSeq_setXY_r(h, seq, 0, box.min.x, box.min.y);
      GEOSCoordSeq_setXY_r(h, seq, 1, box.max.x, box.max.y);
      // The line string takes ownership of the sequence, so the sequence is not destroyed here.
      GeosGeometryPtr diagonal = geos_own(h, GEOSGeom_createLineString_r(h, seq));
      if (!diagonal) continue;
      // The library takes items as plain `void*`; the query callback turns them back into const
      // pointers.
      GEOSSTRtree_insert_r(h, tree_.get(), diagonal.get(), const_cast<Container*>(&c));
      boxes_.push_back(std::move(diagonal));
    }
  }

  [[nodiscard]] bool ok() const { return tree_ != nullptr; }

  // The containers whose box holds the point, border included, in the tree's order.
  [[nodiscard]] std::vector<const Container*> query(const GeoPoint& p) const {
    std::vector<const Container*> hits;
    const GeosGeometryPtr point = geos_own(h_, GEOSGeom_createPointFromXY_r(h_, p.x, p.y));
    if (!point) return hits;
    // The library packs the tree on its first query and takes no insertions after that, which is
    // why the constructor does them all. The callback captures nothing, as it must convert to a C
    // function pointer, so the hits travel through the last argument.
    GEOSSTRtree_query_r(
        h_, tree_.get(), point.get(),
        [](void* item, void* out) {
          static_cast<std::vector<const Container*>*>(out)->push_back(
              static_cast<const Container*>(item));
        },
        &hits);
    return hits;
  }

 private:
  GEOSContextHandle_t h_;
  std::unique_ptr<GEOSSTRtree, TreeDeleter> tree_;
  std::vector<GeosGeometryPtr> boxes_;
};

}  // namespace

RowSetResult execute_spatial_join(CypherExecutor& executor, const Clause::SpatialJoin& join) {
  const DirGraph& graph = executor.graph();
  const std::optional<TypeNodeList> container_nodes =
      type_index_lookup(graph.type_index, join.container_type);
  const std::optional<TypeNodeList> probe_nodes =
      type_index_lookup(graph.type_index, join.probe_type);
  // With either side missing or empty no pair can exist, so the join ends before any geometry is
  // read.
  if (!container_nodes || container_nodes->size() == 0 || !probe_nodes ||
      probe_nodes->size() == 0) {
    return RowSet{};
  }

  std::vector<Container> containers;
  for (const std::uint32_t node : *container_nodes) {
    TARNEL_TRY(auto geometry, node_geometry_cached(executor, node));
    // A node without a shape can contain nothing. Dropping it here also lets the later code
    // dereference `join_shape` without a test.
    if (join_shape(*geometry) != nullptr) containers.push_back({node, std::move(geometry)});
  }
  if (containers.empty()) return RowSet{};

  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) {
    return std::unexpected(
        EngineError::execution("internal error: the geometry library could not start"));
  }
  const ContainerTree tree(h, containers);
  if (!tree.ok()) {
    return std::unexpected(
        EngineError::execution("internal error: the geometry library could not start"));
  }

  RowSet out;
  std::uint64_t position = 0;
  for (const std::uint32_t probe : *probe_nodes) {
    TARNEL_TRY(auto geometry, node_geometry_cached(executor, probe));
    // Either source may have no point, and such a probe yields no row.
    const std::optional<GeoPoint> point = join.probe_kind == SpatialProbeKind::Location
                                              ? join_location(*geometry)
                                              : geometry->centroid;
    if (point) {
      for (const Container* c : tree.query(*point)) {
        const Geometry& shape = *join_shape(*c->geometry)->geometry;
        // The box only narrows the search: a point in the notch of an L-shaped area lies inside
        // its box but outside the shape.
        if (!spatial_contains_point(shape, point->x, point->y)) continue;
        // The budget is asked about one more row before that row is built, and counts pairs the
        // remainder may still drop.
        if (auto e = budget_check_rows(*executor.work_budget, out.rows.size(), 1, "spatial join")) {
          return std::unexpected(EngineError::execution(std::move(*e)));
        }
        ResultRow row;
        bindings_insert_node(row.node_bindings, join.container_var, c->node);
        bindings_insert_node(row.node_bindings, join.probe_var, probe);
        out.rows.push_back(std::move(row));
      }
    }
    // The count is of probes, not rows, so a long run without matches can still be stopped. The
    // first probe tests too, then those at positions 2048, 4096 and so on.
    if (position % kProbeStopStride == 0) {
      if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
    }
    ++position;
  }
  if (!join.remainder) return out;
  // The remaining condition sees the finished pairs, with both variables bound.
  return execute_where(executor, *join.remainder, std::move(out));
}

}  // namespace tarnel::engine::cypher

#pragma once
// The nodes a container holds with their own property maps, moved into column stores at the end
// of its load.
//
// A node type without a column section loads each node with its own map. Once the load is done,
// each such type with nodes gets a column store of its own: one row per node in the type index's
// list order, one column per property key, the id and title in the store's id and title columns;
// each node then points at its row, its map freed as its row is filled. A column is typed when
// all its values are of one kind a typed column holds exactly (and the type's declared column
// type, where one is declared, names that kind), else `Mixed`.
//
// Whatever a reader can observe stays as it was with the maps: a type is left as it is when its
// nodes' maps could not be read the same way from columns, that is when
//   - a property holds `Null` (a column cannot tell it from an absent property),
//   - the maps list their keys in orders no one column order agrees with (a row lists its keys in
//     column order, a map in its own order: the column order is one every map's order follows),
//   - the type declares a name a columnar node derives a value for (`node_type`, `label`, or
//     `name` on a node without a stored `name`), or has a spatial configuration,
//   - it has more keys than a schema has slots.
//
// Runs on the loading thread, which holds the only reference to the graph. The maps are read, and
// then moved into the stores, in chunks of rows side by side on the load arena, each chunk touching
// only its own nodes and rows.

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

struct DirGraph;

// Converts the map-held node types of the graph's Memory or Mapped backend; other backends are
// left as they are. The type index must be filled.
void columnarise_map_nodes(DirGraph& graph);

}  // namespace tarnel::engine

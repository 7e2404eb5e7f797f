#pragma once
// The description of one node type's properties, read from its nodes: per property the kind of
// value it holds, a few of its distinct values, an example, and how many nodes fill it with how
// many distinct values. Appearance menus and caption choices are made from it.
//
// The built-in "id" and "title" fields are described beside the stored properties. A field that
// holds null on a node does not count as filled there. The value type is the name of the kind most
// nodes hold (`value_type_name`: "Int64", "Float64", "String", ...; a unique id is "uniqueid"; ties
// go to the kind met first); a property no node fills is "Null". Listed values are the first
// `max_values` distinct values met, in node order; the example is the first value met.
//
// Exact or sampled: without sampling, or when the type has no more nodes than `sample_size`, every
// node is read and the counts are exact. With sampling a larger type is read at `sample_size`
// evenly strided positions of its node list; then `non_null` is the sample's count scaled to the
// type's node count (rounded to the nearest whole node, so a property every sampled node fills
// reports the node count), and `distinct` is the number of distinct values in the sample, a lower
// bound flagged `approx`.
//
// Thread safety: reads a shared graph; a disk graph's records are read under a read scope of its
// storage, held for the call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct DirGraph;

struct PropertyDescription {
  std::string name;
  std::string value_type;
  std::vector<Value> values;
  std::optional<Value> example;
  // Nodes holding a value that is not null.
  std::uint64_t non_null = 0;
  // Distinct values (a lower bound when `approx`).
  std::uint64_t distinct = 0;
  bool approx = false;
};

// One description per property of `type_name`, by name in byte order. Fails with "Node type '{}'
// not found" when the type index does not know the type, and with the interner's error when a
// stored key has no name.
[[nodiscard]] Result<std::vector<PropertyDescription>, EngineError> describe_node_type(
    const DirGraph& graph, std::string_view type_name, std::size_t max_values, bool sample,
    std::size_t sample_size);

}  // namespace tarnel::engine

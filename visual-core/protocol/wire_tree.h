#pragma once
// The value-tree form of a wire serialization.
//
//   json::Value tree = wire_tree([&](json::JsonWriter& w) { return wire_write_bound_info(w, b); });
//
// A record keeps one serialization (the `wire_write_*` functions, which write the compact buffer
// and HTTP body forms in field order); its tree is that same serialization run through the layer's
// value-tree sink, `json::to_value`, so the tree form cannot drift from the text forms. The tree
// sorts object keys, widens 32-bit floats and writes non-finite numbers null. The wire
// serializations never fail into a growable buffer and their text always reads back; should that
// invariant break, the tree is null.

#include <type_traits>
#include <utility>

#include "engine/base/json/encode.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/value_tree_encoder.h"
#include "engine/base/json/writer.h"

namespace tarnel::visual {

// One serialization held as a value, so that the layer's encoder can run it.
template <class F>
struct WireSerialization {
  F write;
};

template <class F>
[[nodiscard]] engine::json::Value wire_tree(F&& write) {
  const WireSerialization<std::decay_t<F>> serialization{std::forward<F>(write)};
  auto tree = engine::json::to_value(serialization);
  return tree ? std::move(*tree) : engine::json::Value();
}

}  // namespace tarnel::visual

namespace tarnel::engine::json {

template <class F>
struct Encode<visual::WireSerialization<F>> {
  static WriteStatus encode(JsonWriter& w, const visual::WireSerialization<F>& s) {
    return s.write(w);
  }
};

}  // namespace tarnel::engine::json

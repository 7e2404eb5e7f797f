#pragma once
// The connection types an edge pattern names, as interned keys, and whether a graph knows a
// connection type name at all.
//
// `pattern_label_keys`: a written list [:A|B] gives its keys once each, in first-seen order (one
// distinct key is `One`); otherwise the single type gives `One`, and no type `Any`.
//
// `graph_lookup_type_key` answers from the most specific table the graph has: the interned
// connection-type keys; else the declared connection-type names (and, on a mapped or disk backend,
// whether some node has an outgoing edge of that type); else whether the name is interned at all.
//
// Thread safety: pure reads of a shared graph.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct ConnectionTypeKeys {
  enum class Kind : std::uint8_t { Any, One, Many };
  Kind kind = Kind::Any;
  std::vector<InternedKey> keys;  // one key for `One`, the distinct keys for `Many`

  // Whether an edge of this connection type passes.
  [[nodiscard]] bool admits(std::uint64_t type_key) const {
    if (kind == Kind::Any) return true;
    for (const InternedKey k : keys) {
      if (k.value() == type_key) return true;
    }
    return false;
  }
};

[[nodiscard]] ConnectionTypeKeys pattern_label_keys(const EdgePattern& edge);

[[nodiscard]] bool graph_lookup_type_key(const DirGraph& graph, std::string_view name);

// The source nodes of a connection type that a mapped or disk backend lists without a scan,
// ascending, cut to `limit` entries when one is given; none on other backends and on a disk graph
// that keeps no such list.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> connection_type_sources(
    const DirGraph& graph, InternedKey type, std::optional<std::uint64_t> limit);

}  // namespace tarnel::engine::cypher

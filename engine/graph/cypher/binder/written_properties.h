#pragma once
// The properties a query writes itself: a property the query assigns may exist on the nodes it
// reads later, so the lint does not report reads of it.
//
// Pure functions; any thread may call them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct WrittenProperties {
  struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept {
      const std::size_t a = std::hash<std::string>{}(p.first);
      return a ^ (std::hash<std::string>{}(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
  };
  // (variable, property) pairs the query assigns.
  std::unordered_set<std::pair<std::string, std::string>, PairHash> pairs;
  // Variables given properties from a value that is not a map literal: any property may exist.
  std::unordered_set<std::string> whole_variables;

  [[nodiscard]] bool covers(std::string_view variable, std::string_view property) const {
    const std::string v(variable);
    return whole_variables.contains(v) || pairs.contains({v, std::string(property)});
  }
};

// Adds the writes of SET clauses and of MERGE's ON CREATE and ON MATCH items, in `clauses` and in
// every clause list nested in UNION sides, FOREACH bodies and CALL { } bodies: v.p = e adds (v, p);
// v = {k: ...} or v += {k: ...} adds (v, k) per key; v = e or v += e with any other value adds v
// to the whole variables. Label items add nothing.
void collect_written_properties(const std::vector<Clause>& clauses, WrittenProperties& written);

}  // namespace tarnel::engine::cypher

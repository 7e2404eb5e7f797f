#pragma once
// Compact texts of pattern matches for test expectations: "a=3 r=3>5#0 p=3~2[5,6]" — a node by
// index, an edge as from>to#edge index, a path as start~hops[reached nodes], the fixed path as
// "fixed=start[nodes]". Edge indexes differ across backends only where the graph was built with
// them in another order, which these fixtures avoid.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/pattern_match.h"

namespace tarnel::engine::match_test {

inline std::string binding_text(const cypher::BindingValue& value) {
  using namespace cypher;
  if (const auto* node = std::get_if<HeldNode>(&value)) return std::to_string((*node)->node);
  if (const auto* ref = std::get_if<BoundNodeRef>(&value)) return std::to_string(ref->node);
  if (const auto* edge = std::get_if<BoundEdge>(&value)) {
    return std::to_string(edge->from) + ">" + std::to_string(edge->to) + "#" +
           std::to_string(edge->edge);
  }
  const auto& path = std::get<BoundPath>(value);
  std::string out = std::to_string(path.start) + "~" + std::to_string(path.hops) + "[";
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(path.steps[i].node);
  }
  return out + "]";
}

inline std::string match_text(const cypher::PatternMatch& match) {
  std::string out;
  for (const auto& binding : match.bindings) {
    if (!out.empty()) out += " ";
    out += binding.name + "=" + binding_text(binding.value);
  }
  if (match.fixed_path) {
    out += " fixed=" + std::to_string(match.fixed_path->start) + "[";
    for (std::size_t i = 0; i < match.fixed_path->steps.size(); ++i) {
      if (i > 0) out += ",";
      out += std::to_string(match.fixed_path->steps[i].node);
    }
    out += "]";
  }
  return out;
}

inline std::vector<std::string> match_texts(const std::vector<cypher::PatternMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(match_text(m));
  return out;
}

inline std::vector<std::string> sorted_texts(const std::vector<cypher::PatternMatch>& matches) {
  auto out = match_texts(matches);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarnel::engine::match_test

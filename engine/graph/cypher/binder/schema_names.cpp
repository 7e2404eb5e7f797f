/*
 * Answers what a graph knows of labels by reading its metadata, type index and secondary labels.
 * The candidate search applies the single-label test to each name in turn.
 */
#include "engine/graph/cypher/binder/schema_names.h"

#include "engine/datatypes/interner.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {

bool node_label_known(const DirGraph& graph, std::string_view label) {
  if (graph.node_type_metadata->contains(label)) return true;
  if (type_index_contains(graph.type_index, label)) return true;
  // The flag is tested first, so a graph without secondary labels never computes the interned key.
  return graph.has_secondary_labels && graph.secondary_labels.contains(InternedKey::of(label));
}

std::optional<std::string> first_known_name(const CandidateNames& candidates,
                                            const DirGraph& graph) {
  if (candidates.leading && node_label_known(graph, *candidates.leading)) {
    return std::string(*candidates.leading);
  }
  for (const std::string& name : candidates.first) {
    if (node_label_known(graph, name)) return name;
  }
  if (candidates.second != nullptr) {
    for (const std::string& name : *candidates.second) {
      if (node_label_known(graph, name)) return name;
    }
  }
  for (const std::string& name : candidates.last) {
    if (node_label_known(graph, name)) return name;
  }
  return std::nullopt;
}

bool graph_knows_node_types(const DirGraph& graph) {
  // The type index's names are collected only when the metadata is empty, because the left operand
  // decides first.
  return !graph.node_type_metadata->empty() || !collect_node_type_names(graph.type_index).empty();
}

}  // namespace tarnel::engine::cypher

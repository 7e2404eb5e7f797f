/*
 * Each top-level value enters `visit`, which recurses into lists and maps and hands the entities
 * it meets to `add_node` and `add_relationship`. Counts, seen sets and results are members, so
 * bounds and duplicates span all values given to one walker. `truncated_` is never cleared, and
 * once set later calls add nothing.
 */
#include "visual-core/query/query_references.h"

#include <string>

namespace tarnel::visual {

void QueryReferenceWalk::walk(const engine::Value& value) { visit(value, 0); }

bool QueryReferenceWalk::count_visit() {
  if (truncated_) return false;
  if (++visits_ > kReferenceWalkVisits) {
    truncated_ = true;
    return false;
  }
  return true;
}

void QueryReferenceWalk::visit(const engine::Value& value, std::uint32_t depth) {
  if (!count_visit()) return;
  // Top-level values have depth 0, so an item inside eight nested lists is still looked at, while
  // one inside nine marks the walk truncated, even if it is a plain number.
  if (depth >= kReferenceWalkDepth) {
    truncated_ = true;
    return;
  }
  using engine::ValueKind;
  switch (value.kind()) {
    case ValueKind::NodeRef:
      add_node(value.as_node_ref());
      return;
    case ValueKind::Node:
      add_node(value.as_node().id);
      return;
    case ValueKind::Relationship: {
      const engine::RelValue& rel = value.as_relationship();
      add_node(rel.start_id);
      add_node(rel.end_id);
      add_relationship(rel);
      return;
    }
    case ValueKind::Path: {
      const engine::PathValue& path = value.as_path();
      for (const engine::NodeValue& node : path.nodes) {
        // Path elements bypass `visit`, so they are counted here; otherwise a path of any length
        // would cost one visit.
        if (!count_visit()) return;
        add_node(node.id);
      }
      for (const engine::RelValue& rel : path.rels) {
        if (!count_visit()) return;
        add_relationship(rel);
      }
      return;
    }
    case ValueKind::List:
      for (const engine::Value& item : value.as_list()) {
        if (truncated_) return;
        visit(item, depth + 1);
      }
      return;
    case ValueKind::Map:
      for (const engine::PropEntry& entry : value.as_map().entries()) {
        if (truncated_) return;
        visit(entry.value, depth + 1);
      }
      return;
    default:
      return;
  }
}

void QueryReferenceWalk::add_node(std::uint32_t id) {
  if (truncated_ || seen_nodes_.contains(id)) return;
  // Tested before insertion: with 5,000 ids stored one more goes in, and the next new id sets the
  // flag.
  if (node_ids_.size() > kReferenceWalkNodeIds) {
    truncated_ = true;
    return;
  }
  seen_nodes_.insert(id);
  node_ids_.push_back(id);
}

void QueryReferenceWalk::add_relationship(const engine::RelValue& rel) {
  if (truncated_ || seen_relationships_.contains(rel.id)) return;
  if (relationships_.size() > kReferenceWalkRelationships ||
      name_bytes_ + rel.rel_type.size() > kReferenceWalkNameBytes) {
    truncated_ = true;
    return;
  }
  seen_relationships_.insert(rel.id);
  name_bytes_ += rel.rel_type.size();
  relationships_.push_back(QueryRelationship{rel.id, rel.start_id, rel.end_id, rel.rel_type});
}

}  // namespace tarnel::visual

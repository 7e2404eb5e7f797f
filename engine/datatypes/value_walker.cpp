#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

void ValueWalker::push_map(const PropMap& map) {
  auto entries = map.entries();
  stack_.push_back(
      Frame{FrameKind::Map, false, 0, entries.size(), nullptr, entries.data(), nullptr});
}

WalkEvent ValueWalker::enter(const Value* v) {
  entered_ = true;
  switch (v->kind()) {
    case ValueKind::List: {
      const auto& items = v->as_list();
      stack_.push_back(
          Frame{FrameKind::List, false, 0, items.size(), items.data(), nullptr, nullptr});
      break;
    }
    case ValueKind::Map:
      push_map(v->as_map());
      break;
    case ValueKind::Node:
      push_map(v->as_node().properties);
      break;
    case ValueKind::Relationship:
      push_map(v->as_relationship().properties);
      break;
    case ValueKind::Path:
      stack_.push_back(Frame{FrameKind::PathNodes, false, 0, v->as_path().nodes.size(), nullptr,
                             nullptr, &v->as_path()});
      break;
    default:
      entered_ = false;
      break;
  }
  return WalkEvent{WalkStep::Value, v};
}

WalkEvent ValueWalker::next() {
  entered_ = false;
  if (root_ != nullptr) {
    const Value* v = root_;
    root_ = nullptr;
    return enter(v);
  }
  Frame& f = stack_.back();
  switch (f.kind) {
    case FrameKind::List:
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::ListEnd};
      }
      return enter(&f.items[f.index++]);
    case FrameKind::Map:
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::MapEnd};
      }
      if (!f.key_given) {
        f.key_given = true;
        return WalkEvent{WalkStep::Key, nullptr, nullptr, nullptr, f.entries[f.index].name};
      }
      f.key_given = false;
      return enter(&f.entries[f.index++].value);
    case FrameKind::PathNodes: {
      if (f.index == f.size) {
        const PathValue* path = f.path;
        f = Frame{FrameKind::PathRels, false, 0, path->rels.size(), nullptr, nullptr, path};
        return WalkEvent{WalkStep::PathNodesEnd, nullptr, nullptr, nullptr, {}, path};
      }
      const NodeValue* node = &f.path->nodes[f.index++];
      push_map(node->properties);
      entered_ = true;
      return WalkEvent{WalkStep::PathNode, nullptr, node};
    }
    case FrameKind::PathRels: {
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::PathEnd};
      }
      const RelValue* rel = &f.path->rels[f.index++];
      push_map(rel->properties);
      entered_ = true;
      return WalkEvent{WalkStep::PathRel, nullptr, nullptr, rel};
    }
  }
  return WalkEvent{WalkStep::PathEnd};
}

void ValueWalker::skip() noexcept {
  if (entered_) {
    stack_.pop_back();
    entered_ = false;
  }
}

}  // namespace tarnel::engine

/*
 * Walks a value depth first, one step per `next` call, without recursion. The root comes first;
 * after that the top frame of the stack decides the step, and entering a nested value pushes a
 * frame that is worked off before its parent goes on. Frames point into the walked value, which
 * must stay alive and unchanged meanwhile.
 */
#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

void ValueWalker::push_map(const PropMap& map) {
  auto entries = map.entries();
  stack_.push_back(Frame{entries.data(), 0, entries.size(), FrameKind::Map, false});
}

// Reports a container before its contents. Empty ones get a frame too, so their end step still
// comes.
WalkEvent ValueWalker::enter(const Value* v) {
  entered_ = true;
  switch (v->kind()) {
    case ValueKind::List: {
      const auto& items = v->as_list();
      stack_.push_back(Frame{items.data(), 0, items.size(), FrameKind::List, false});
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
    case ValueKind::Path: {
      const PathValue* path = &v->as_path();
      stack_.push_back(Frame{path, 0, path->nodes.size(), FrameKind::PathNodes, false});
      break;
    }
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
    case FrameKind::List: {
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::ListEnd};
      }
      const Value* items = static_cast<const Value*>(f.base);
      // The index advances before `enter` runs, since its push may reallocate the stack and leave
      // `f` dangling.
      return enter(&items[f.index++]);
    }
    case FrameKind::Map: {
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::MapEnd};
      }
      const PropEntry* entries = static_cast<const PropEntry*>(f.base);
      // An entry takes two calls: the key first, then its value, which moves the index.
      if (!f.key_given) {
        f.key_given = true;
        return WalkEvent{WalkStep::Key, nullptr, nullptr, nullptr, entries[f.index].name};
      }
      f.key_given = false;
      return enter(&entries[f.index++].value);
    }
    case FrameKind::PathNodes: {
      const PathValue* path = static_cast<const PathValue*>(f.base);
      if (f.index == f.size) {
        // The frame is reused, so the path stays open until its relationships are done.
        f = Frame{path, 0, path->rels.size(), FrameKind::PathRels, false};
        return WalkEvent{WalkStep::PathNodesEnd, nullptr, nullptr, nullptr, {}, path};
      }
      const NodeValue* node = &path->nodes[f.index++];
      push_map(node->properties);
      entered_ = true;
      return WalkEvent{WalkStep::PathNode, nullptr, node};
    }
    case FrameKind::PathRels: {
      const PathValue* path = static_cast<const PathValue*>(f.base);
      if (f.index == f.size) {
        stack_.pop_back();
        return WalkEvent{WalkStep::PathEnd};
      }
      const RelValue* rel = &path->rels[f.index++];
      push_map(rel->properties);
      entered_ = true;
      return WalkEvent{WalkStep::PathRel, nullptr, nullptr, rel};
    }
  }
  return WalkEvent{WalkStep::PathEnd};
}

void ValueWalker::skip() noexcept {
  // The dropped container gets no end step. `entered_` holds only until the next `next` or `skip`,
  // so a second call does nothing.
  if (entered_) {
    stack_.pop_back();
    entered_ = false;
  }
}

}  // namespace tarnel::engine

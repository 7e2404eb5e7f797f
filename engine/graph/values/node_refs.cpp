#include "engine/graph/values/node_refs.h"

#include <deque>
#include <span>
#include <utility>

#include "engine/datatypes/value_walker.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

namespace {

bool is_container(ValueKind kind) {
  switch (kind) {
    case ValueKind::NodeRef:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map:
      return true;
    default:
      return false;
  }
}

bool map_has_container(const PropMap& map) {
  for (const PropEntry& e : map.entries()) {
    if (is_container(e.value.kind())) return true;
  }
  return false;
}

// The stored title of a live node (the record's, else its store's title column); none when the
// node does not exist.
std::optional<Value> stored_title(const DirGraph& graph, std::uint32_t node) {
  const auto view = storage_resolve_node(graph.backend, node);
  if (!view) return std::nullopt;
  return node_view_title(*view).take();
}

// The resolution as an explicit machine: each frame is one value being rebuilt (or one reference
// whose title is being resolved), and a finished frame hands its result (none: unchanged) to the
// frame below. Frames live in a deque so that the values they own keep their addresses while
// further frames are pushed above them.
class Resolver {
 public:
  explicit Resolver(NodeRefContext& context) : context_(context) {}

  std::optional<Value> value(const Value& root) {
    Start s = start(root);
    if (!s.pushed) return std::move(s.result);
    return run();
  }

  std::optional<Value> map(const PropMap& root) {
    if (root.empty()) return std::nullopt;
    push_map(root);
    return run();
  }

 private:
  enum class Kind { List, Map, Node, Rel, Path, Ref };

  struct Frame {
    Kind kind;
    std::size_t index = 0;
    std::span<const Value> items;                 // List
    std::optional<std::vector<Value>> list_copy;  // List
    PropMap map;                                  // Map: the source
    std::optional<PropMap> map_out;               // Map
    const NodeValue* node = nullptr;              // Node
    const RelValue* rel = nullptr;                // Rel
    const PathValue* path = nullptr;              // Path
    std::optional<PathValue> path_copy;           // Path
    std::uint32_t ref = 0;                        // Ref
    Value title;                                  // Ref
    std::optional<Value> result;                  // Node, Rel, Ref
  };

  struct Start {
    bool pushed = false;
    std::optional<Value> result;  // when not pushed
  };

  Frame& push(Kind kind) {
    frames_.emplace_back();
    frames_.back().kind = kind;
    return frames_.back();
  }

  void push_map(const PropMap& map) { push(Kind::Map).map = map; }

  // Begins resolving `v`: either an immediate result or a new frame on top.
  Start start(const Value& v) {
    switch (v.kind()) {
      case ValueKind::NodeRef:
        return start_ref(v.as_node_ref());
      case ValueKind::Node:
        if (!map_has_container(v.as_node().properties)) return {};
        push(Kind::Node).node = &v.as_node();
        return {true, std::nullopt};
      case ValueKind::Relationship:
        if (v.as_relationship().properties.empty()) return {};
        push(Kind::Rel).rel = &v.as_relationship();
        return {true, std::nullopt};
      case ValueKind::Path:
        push(Kind::Path).path = &v.as_path();
        return {true, std::nullopt};
      case ValueKind::List:
        if (v.as_list().empty()) return {};
        push(Kind::List).items = v.as_list();
        return {true, std::nullopt};
      case ValueKind::Map:
        if (v.as_map().empty()) return {};
        push_map(v.as_map());
        return {true, std::nullopt};
      default:
        return {};
    }
  }

  Start start_ref(std::uint32_t node) {
    if (context_.on_stack.contains(node)) return {false, Value::null()};
    std::optional<Value> title = stored_title(*context_.graph, node);
    if (!title) return {false, Value::null()};
    // A plain title resolves to itself; only titles that may hold references need a frame.
    if (!is_container(title->kind())) return {false, std::move(title)};
    context_.stack.push_back(node);
    context_.on_stack.insert(node);
    Frame& f = push(Kind::Ref);
    f.ref = node;
    f.title = std::move(*title);
    return {true, std::nullopt};
  }

  // The next child of the top frame to resolve, or nullptr when the frame is done. Map children
  // of nodes, relationships and paths are pushed here directly (flagged by `pushed_map`).
  const Value* next_child(Frame& f, bool& pushed_map) {
    pushed_map = false;
    switch (f.kind) {
      case Kind::List:
        return f.index < f.items.size() ? &f.items[f.index] : nullptr;
      case Kind::Map: {
        const auto entries = f.map.entries();
        return f.index < entries.size() ? &entries[f.index].value : nullptr;
      }
      case Kind::Ref:
        return f.index == 0 ? &f.title : nullptr;
      case Kind::Node:
      case Kind::Rel:
      case Kind::Path:
        while (const PropMap* m = element_map(f)) {
          if (m->empty()) {
            accept(f, std::nullopt);
            continue;
          }
          push_map(*m);
          pushed_map = true;
          return nullptr;
        }
        return nullptr;
    }
    return nullptr;
  }

  // The property map of the current element of a node, relationship or path frame.
  static const PropMap* element_map(const Frame& f) {
    if (f.kind == Kind::Node) return f.index == 0 ? &f.node->properties : nullptr;
    if (f.kind == Kind::Rel) return f.index == 0 ? &f.rel->properties : nullptr;
    const std::size_t nodes = f.path->nodes.size();
    if (f.index < nodes) return &f.path->nodes[f.index].properties;
    if (f.index - nodes < f.path->rels.size()) return &f.path->rels[f.index - nodes].properties;
    return nullptr;
  }

  // Takes the result of the frame's current child and moves to the next child.
  static void accept(Frame& f, std::optional<Value> r) {
    switch (f.kind) {
      case Kind::List:
        if (r) {
          if (!f.list_copy) {
            f.list_copy.emplace();
            f.list_copy->reserve(f.items.size());
            // The changed element is replaced at once: cloning it first would make a deep
            // nesting of lists quadratic.
            for (std::size_t i = 0; i < f.items.size(); ++i) {
              f.list_copy->push_back(i == f.index ? Value::null() : value_clone(f.items[i]));
            }
          }
          (*f.list_copy)[f.index] = std::move(*r);
        }
        break;
      case Kind::Map:
        if (r) {
          if (!f.map_out) f.map_out = f.map;
          prop_map_set(*f.map_out, f.map.entries()[f.index].name, std::move(*r));
        }
        break;
      case Kind::Node:
        if (r) {
          NodeValue out{f.node->id, f.node->labels, r->as_map()};
          f.result = Value::node(std::move(out));
        }
        break;
      case Kind::Rel:
        if (r) {
          RelValue out{f.rel->id, f.rel->start_id, f.rel->end_id, f.rel->rel_type, r->as_map()};
          f.result = Value::relationship(std::move(out));
        }
        break;
      case Kind::Path:
        if (r) {
          if (!f.path_copy) f.path_copy = *f.path;
          const std::size_t nodes = f.path->nodes.size();
          if (f.index < nodes) {
            f.path_copy->nodes[f.index].properties = r->as_map();
          } else {
            f.path_copy->rels[f.index - nodes].properties = r->as_map();
          }
        }
        break;
      case Kind::Ref:
        f.result = r ? std::move(*r) : std::move(f.title);
        break;
    }
    ++f.index;
  }

  std::optional<Value> finish(Frame& f) {
    switch (f.kind) {
      case Kind::List:
        if (f.list_copy) return Value::list(std::move(*f.list_copy));
        return std::nullopt;
      case Kind::Map:
        if (f.map_out) return Value::map(std::move(*f.map_out));
        return std::nullopt;
      case Kind::Path:
        if (f.path_copy) return Value::path(std::move(*f.path_copy));
        return std::nullopt;
      case Kind::Ref:
        context_.stack.pop_back();
        context_.on_stack.erase(f.ref);
        return std::move(f.result);
      case Kind::Node:
      case Kind::Rel:
        return std::move(f.result);
    }
    return std::nullopt;
  }

  std::optional<Value> run() {
    std::optional<Value> done;
    bool has_done = false;
    while (true) {
      Frame& f = frames_.back();
      if (has_done) {
        accept(f, std::move(done));
        done.reset();
        has_done = false;
      }
      bool pushed_map = false;
      const Value* child = next_child(f, pushed_map);
      if (pushed_map) continue;
      if (child != nullptr) {
        Start s = start(*child);
        if (!s.pushed) {
          done = std::move(s.result);
          has_done = true;
        }
        continue;
      }
      done = finish(f);
      frames_.pop_back();
      if (frames_.empty()) return done;
      has_done = true;
    }
  }

  NodeRefContext& context_;
  std::deque<Frame> frames_;
};

}  // namespace

std::optional<Value> resolve_node_refs(NodeRefContext& context, const Value& value) {
  if (!is_container(value.kind())) return std::nullopt;
  const auto scope = arena_begin_read(context.graph->backend);
  return Resolver(context).value(value);
}

Value node_ref_to_title(NodeRefContext& context, std::uint32_t node) {
  auto resolved = resolve_node_refs(context, Value::node_ref(node));
  return resolved ? std::move(*resolved) : Value::null();
}

std::optional<PropMap> resolve_node_refs_in_map(NodeRefContext& context, const PropMap& map) {
  const auto scope = arena_begin_read(context.graph->backend);
  auto resolved = Resolver(context).map(map);
  if (!resolved) return std::nullopt;
  return resolved->as_map();
}

bool value_contains_node_ref(const Value& value) {
  ValueWalker walk(value);
  while (!walk.done()) {
    const WalkEvent step = walk.next();
    if (step.step == WalkStep::Value && step.value->kind() == ValueKind::NodeRef) return true;
  }
  return false;
}

}  // namespace tarnel::engine

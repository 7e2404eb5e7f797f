#pragma once
// A pre-order walk over a value tree with an explicit stack, so that equality, ordering, hashing
// and text forms handle any nesting depth on an ordinary thread stack.
//
// Steps, for a value v:
//   - `Value` for v itself (any kind); then, by kind:
//     List: its items, then `ListEnd`.  Map: `Key` and the entry's value per entry, then `MapEnd`.
//     Node, Relationship: the properties as for a map (Key / value pairs, then `MapEnd`).
//     Path: per node `PathNode` followed by its properties, then `PathNodesEnd`; per relationship
//     `PathRel` followed by its properties, then `PathEnd`.
// The walker borrows the tree: it must outlive the walk unchanged.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/datatypes/chunked_stack.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine {

enum class WalkStep : std::uint8_t {
  Value,
  Key,
  PathNode,
  PathRel,
  ListEnd,
  MapEnd,
  PathNodesEnd,
  PathEnd,
};

// The steps that close a sequence: they sort before any further item of the same sequence.
constexpr bool is_closing_step(WalkStep s) { return s >= WalkStep::ListEnd; }

struct WalkEvent {
  explicit WalkEvent(WalkStep s, const Value* v = nullptr, const NodeValue* n = nullptr,
                     const RelValue* r = nullptr, std::string_view k = {},
                     const PathValue* p = nullptr)
      : step(s), value(v), node(n), rel(r), key(k), path(p) {}

  WalkStep step;
  const Value* value;     // `Value`
  const NodeValue* node;  // `PathNode`
  const RelValue* rel;    // `PathRel`
  std::string_view key;   // `Key`
  const PathValue* path;  // `PathNodesEnd`
};

class ValueWalker {
 public:
  explicit ValueWalker(const Value& root) : root_(&root) {}

  [[nodiscard]] bool done() const noexcept { return root_ == nullptr && stack_.empty(); }
  // Requires: !done().
  WalkEvent next();
  // Leaves out the contents of the container (or path record's properties) that the last step
  // entered; its closing step is left out too. No-op when the last step entered nothing.
  void skip() noexcept;
  // Containers currently open.
  [[nodiscard]] std::size_t depth() const noexcept { return stack_.size(); }

 private:
  enum class FrameKind : std::uint8_t { List, Map, PathNodes, PathRels };
  struct Frame {
    const void* base;  // the list's items, the map's entries or the path
    std::size_t index;
    std::size_t size;
    FrameKind kind;
    bool key_given;
  };

  WalkEvent enter(const Value* v);
  void push_map(const PropMap& map);

  const Value* root_;
  ChunkedStack<Frame> stack_;
  bool entered_ = false;
};

}  // namespace tarnel::engine

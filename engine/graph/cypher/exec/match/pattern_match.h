#pragma once
// `PatternMatch`: one way of matching a pattern, as the pattern executor builds it hop by hop: the
// pattern's variables bound to nodes, edges and paths, in binding order (the start node, then per
// hop its edge or path and its target node), plus the walk of the single-hop edges when the
// pattern needs path information (the fixed path).
//
// Binding payloads:
//   - `BoundNode`: a materialised node (type name, title text, id, properties by name, index),
//     held out of line (`HeldNode`);
//     `BoundNodeRef`: a node index only (runs that bind references, and hops that bind nothing).
//   - `BoundEdge`: a single hop; `from` is the node the hop expanded from and `to` the node it
//     reached, whatever the stored direction of the edge.
//   - `BoundPath`: a variable-length hop; the reachability search leaves `steps` empty and counts
//     `hops` of the shortest walk found; a zero-hop path has start = end.
//
// Edge uniqueness holds among the bound edges, the paths' steps and the fixed path; anonymous
// single-hop edges outside the fixed path are not remembered.
//
// Matches own everything they hold; extending one copies it deeply.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

struct BoundNode {
  std::string type_name;
  std::string title_text;
  Value id;
  std::map<std::string, Value, std::less<>> properties;
  std::uint32_t node = 0;
};

struct BoundNodeRef {
  std::uint32_t node = 0;
  friend bool operator==(const BoundNodeRef&, const BoundNodeRef&) = default;
};

struct BoundEdge {
  std::uint64_t type_key = 0;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t edge = 0;
  friend bool operator==(const BoundEdge&, const BoundEdge&) = default;
};

struct BoundPath {
  std::vector<PathStep> steps;
  std::uint64_t hops = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const BoundPath&, const BoundPath&) = default;
};

// A materialised node held out of line: a binding is as large as the largest kind it may hold, and
// most matches bind only node references, edges and paths, each a few words. Copies are deep; a
// moved-from or default one reads as a default node.
class HeldNode {
 public:
  HeldNode() = default;
  explicit HeldNode(BoundNode node) : node_(std::make_unique<BoundNode>(std::move(node))) {}
  HeldNode(const HeldNode& other)
      : node_(other.node_ ? std::make_unique<BoundNode>(*other.node_) : nullptr) {}
  HeldNode(HeldNode&&) noexcept = default;
  HeldNode& operator=(const HeldNode& other) {
    if (this != &other) node_ = other.node_ ? std::make_unique<BoundNode>(*other.node_) : nullptr;
    return *this;
  }
  HeldNode& operator=(HeldNode&&) noexcept = default;
  ~HeldNode() = default;

  [[nodiscard]] const BoundNode& operator*() const { return node_ ? *node_ : empty(); }
  [[nodiscard]] const BoundNode* operator->() const { return &**this; }

 private:
  static const BoundNode& empty() {
    static const BoundNode kEmpty;
    return kEmpty;
  }
  std::unique_ptr<BoundNode> node_;
};

using BindingValue = std::variant<HeldNode, BoundNodeRef, BoundEdge, BoundPath>;

struct MatchBinding {
  std::string name;
  BindingValue value;
};

struct FixedPath {
  std::uint32_t start = 0;
  std::vector<PathStep> steps;
  friend bool operator==(const FixedPath&, const FixedPath&) = default;
};

struct PatternMatch {
  std::vector<MatchBinding> bindings;
  std::optional<FixedPath> fixed_path;
};

// What one hop contributes to the matches it extends.
struct MatchHop {
  const EdgePattern* edge = nullptr;
  const NodePattern* target = nullptr;
  const std::string* path_name = nullptr;  // the generated name of an anonymous path, if any
  bool records_edge = false;  // a single-hop edge whose path is recorded in the fixed path
};

// The node index a node or node-reference binding holds; none for edges and paths.
[[nodiscard]] std::optional<std::uint32_t> binding_node(const BindingValue& value);

[[nodiscard]] BindingValue materialize_node_binding(const PatternExecutor& executor,
                                                    std::uint32_t node);

// The match of a start node: one binding when the node pattern has a variable, else none.
[[nodiscard]] PatternMatch matcher_start_match(const PatternExecutor& executor,
                                               const NodePattern& pattern, std::uint32_t node);

// `partial` extended by one hop result `value` that reached `target_node`.
[[nodiscard]] PatternMatch matcher_emit_match(const PatternExecutor& executor,
                                              const PatternMatch& partial, const MatchHop& hop,
                                              BindingValue value, std::uint32_t target_node);

// The node the pattern's variable is bound to: by the row first, else by the match's first node
// binding of that name; none without a variable.
[[nodiscard]] std::optional<std::uint32_t> matcher_prebound_node(
    const PatternExecutor& executor, const NodePattern& pattern,
    const std::vector<MatchBinding>& bindings);

// Whether `partial` binds an edge or a path, or records a fixed path: whether a hop result could
// reuse one of its edges.
[[nodiscard]] bool match_holds_edges(const PatternMatch& partial);

// The edges `partial` holds (its edge bindings, its paths' steps and its fixed path), sorted, each
// once, into `edges` (cleared first).
void match_used_edges(const PatternMatch& partial, std::vector<std::uint32_t>& edges);

// Whether `value` uses an edge that `partial` has already bound.
[[nodiscard]] bool match_reuses_edge(const PatternMatch& partial, const BindingValue& value);

}  // namespace tarnel::engine::cypher

#include "visual-core/graph_reads/edge_walks.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/graph_reads/engine_invariant.h"

namespace tarnel::visual {
namespace {

// The node's type is read from its slot; its record, which a disk graph would build and keep in
// its arena for the whole read scope, is not needed to know that the node is there.
bool walk_node_is_live(const engine::GraphBackend& backend, std::uint32_t node) {
  return engine::backend_node_type(backend, node).has_value();
}

std::uint32_t walk_other_end(const engine::EdgeStep& step, engine::Direction dir) {
  return dir == engine::Direction::Outgoing ? step.target : step.source;
}

CoreError broken_incoming_chain(std::uint32_t edge, std::uint32_t node) {
  return CoreError::request(
      fmt::format("vacant relation {} met in the incoming chain of node {}", edge, node));
}

// Skips up to n items of any walk with `next`.
template <class Walk>
std::expected<std::uint64_t, CoreError> walk_skip(Walk& walk, std::uint64_t n) {
  std::uint64_t skipped = 0;
  while (skipped < n) {
    TARNEL_TRY(const auto item, walk.next());
    if (!item) break;
    ++skipped;
  }
  return skipped;
}

template <class Walk>
auto walk_nth(Walk& walk, std::uint64_t n) -> decltype(walk.next()) {
  TARNEL_TRY(const std::uint64_t skipped, walk_skip(walk, n));
  if (skipped < n) return std::nullopt;
  return walk.next();
}

}  // namespace

ChainStep chain_step_kind(const engine::EdgeStep& step, engine::Direction dir) {
  if (step.source != engine::kNoIndex && step.target != engine::kNoIndex) return ChainStep::Live;
  return dir == engine::Direction::Outgoing ? ChainStep::EndOfWalk : ChainStep::Broken;
}

namespace {

// Whether a chain step is a live relation (true) or the end of the walk (false); a vacant entry
// in an incoming chain is a broken invariant.
std::expected<bool, CoreError> chain_step_live(const engine::EdgeStep& step, engine::Direction dir,
                                               std::uint32_t node) {
  switch (chain_step_kind(step, dir)) {
    case ChainStep::Live:
      return true;
    case ChainStep::EndOfWalk:
      return false;
    case ChainStep::Broken:
      break;
  }
  return std::unexpected(broken_incoming_chain(step.edge, node));
}

}  // namespace

NeighbourWalk::NeighbourWalk(const engine::GraphBackend& backend, std::uint32_t node,
                             engine::Direction dir, std::optional<std::uint64_t> type)
    : node_(node), dir_(dir), type_(type) {
  if (!walk_node_is_live(backend, node)) {
    done_ = true;
  } else if (engine::backend_disk_graph(backend) != nullptr) {
    collected_ = engine::storage_edges_boxed_iter(backend, node, dir, type);
  } else {
    chain_ = engine::storage_edges_directed_iter(backend, node, dir, type);
  }
}

std::expected<std::optional<NeighbourItem>, CoreError> NeighbourWalk::next() {
  if (done_) return std::nullopt;
  if (!chain_) {
    if (position_ == collected_.size()) {
      done_ = true;
      return std::nullopt;
    }
    const auto [other, edge] = collected_[position_++];
    return NeighbourItem{other, edge};
  }
  while (const auto step = chain_->next()) {
    const std::expected<bool, CoreError> live = chain_step_live(step->edge, dir_, node_);
    if (!live || !*live) {
      done_ = true;
      if (!live) return std::unexpected(live.error());
      return std::nullopt;
    }
    // The chain holds every relation of the node; the type test is the walk's.
    if (type_ && step->edge.connection_type != *type_) continue;
    return NeighbourItem{walk_other_end(step->edge, dir_), step->edge.edge};
  }
  done_ = true;
  return std::nullopt;
}

WalkSizeHint NeighbourWalk::size_hint() const {
  if (done_) return {0, 0};
  if (!chain_) {
    const std::uint64_t left = collected_.size() - position_;
    return {left, left};
  }
  return {0, std::nullopt};
}

std::expected<std::uint64_t, CoreError> NeighbourWalk::skip(std::uint64_t n) {
  if (!done_ && !chain_) {
    const std::uint64_t skipped = std::min<std::uint64_t>(n, collected_.size() - position_);
    position_ += static_cast<std::size_t>(skipped);
    return skipped;
  }
  return walk_skip(*this, n);
}

std::expected<std::optional<NeighbourItem>, CoreError> NeighbourWalk::nth(std::uint64_t n) {
  return walk_nth(*this, n);
}

RelationWalk::RelationWalk(const engine::DirGraph& graph, std::uint32_t node, engine::Direction dir)
    : graph_(&graph), node_(node), dir_(dir) {
  if (!walk_node_is_live(graph.backend, node)) {
    done_ = true;
  } else {
    cursor_ = engine::storage_edges_directed_iter(graph.backend, node, dir, std::nullopt);
  }
}

std::expected<std::optional<RelationItem>, CoreError> RelationWalk::next() {
  if (done_) return std::nullopt;
  const auto step = cursor_->next();
  if (!step) {
    done_ = true;
    return std::nullopt;
  }
  const std::expected<bool, CoreError> live = chain_step_live(step->edge, dir_, node_);
  if (!live || !*live) {
    done_ = true;
    if (!live) return std::unexpected(live.error());
    return std::nullopt;
  }
  auto name = graph_->interner.resolve(engine::InternedKey(step->edge.connection_type));
  if (!name) {
    done_ = true;
    return std::unexpected(core_error_from_engine_invariant(name.error()));
  }
  return RelationItem{walk_other_end(step->edge, dir_), step->edge.edge, *name};
}

WalkSizeHint RelationWalk::size_hint() const {
  if (done_) return {0, 0};
  return {0, std::nullopt};
}

std::expected<std::uint64_t, CoreError> RelationWalk::skip(std::uint64_t n) {
  return walk_skip(*this, n);
}

std::expected<std::optional<RelationItem>, CoreError> RelationWalk::nth(std::uint64_t n) {
  return walk_nth(*this, n);
}

}  // namespace tarnel::visual

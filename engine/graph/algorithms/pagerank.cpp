#include "engine/graph/algorithms/pagerank.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "engine/graph/algorithms/adjacency_memo.h"
#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/edge_lists.h"
#include "engine/graph/algorithms/pass_chooser.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {
namespace {

// The nodes of one pooled block: large enough that a block's pass outweighs handing it out.
constexpr std::size_t kPagerankBlock = 2048;

// The kept edges as in-lists: the sources of node v's incoming edges are
// `entries[offsets[v] .. offsets[v + 1])`, in edge-scan order; `nodes` holds exactly the live
// nodes of the scope's set, so the index map alone tells whether an endpoint is in scope. Read
// from a disk graph's stored incoming adjacency where it alone describes the edges, else from a
// walk over every edge.
EdgeLists scan_in_lists(const DirGraph& graph, std::span<const std::uint32_t> nodes,
                        const std::optional<ConnectionTypeKeys>& keys, bool pooled) {
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  if (std::optional<EdgeLists> stored =
          stored_in_lists(graph, local, nodes, keys ? &*keys : nullptr, pooled)) {
    return *std::move(stored);
  }
  EdgeListsRequest request;
  request.local = local;
  request.nodes = nodes.size();
  request.keys = keys ? &*keys : nullptr;
  request.sides = EdgeListSides::Incoming;
  request.out_degrees = true;
  request.pooled = pooled;
  // The scan makes no stop test (a call without deadline or cancel flag never stops): the
  // deadline is tested before every iteration.
  return *build_edge_lists(graph, request, CallDeadline{});
}

// The fixed part of the power iteration, made once from a scope's in-lists (and kept with the
// graph for the next call on the same scope, adjacency_memo.h).
//
// Most nodes have fewer than four incoming edges, so a loop over each node's list would end at a
// different count from one node to the next and the processor would mispredict its exit for
// nearly every node. The lists are therefore split: a node's first 4·⌊k/4⌋ terms (only nodes
// with k ≥ 4, the hubs, have any) are summed in a pass over the hubs into four sums per hub, and
// its last k mod 4 terms sit in three fixed slots, padded with the index n, whose share is -0.0
// (which added to any double leaves it unchanged, bit for bit). A hub's slots are its own: the
// hub pass adds them to its first sum and adds up the four sums, (r0 + r1) + (r2 + r3), into the
// hub's total. A node's slots in `terms` are then its tail terms when it is no hub, and padding
// when it is one; the node pass starts each node's sum from its hub's total, or from 0.0 when it
// has none, adds the node's three slots and then c, without a branch. Each rank is the very sum
// the round-robin loop forms: a node without a hub sums ((0.0 + a) + b) + c', which is never
// -0.0, so that adding the three zero sums of its missing quads would leave it as it is.
struct PageRankLayout {
  // Both are made without values, so that an array of them is sized without writing it: the
  // layout then writes each once.
  //
  // The last in-degree mod 4 terms of a node's list, then padding (only padding for a hub); its
  // hub number (1-based), or 0 when it has no four terms.
  struct NodeTerms {
    NodeTerms() {}  // NOLINT(modernize-use-equals-default): leaves the fields unset on purpose
    NodeTerms(std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, std::uint32_t h)
        : tail{t0, t1, t2}, hub(h) {}
    std::uint32_t tail[3];
    std::uint32_t hub;
  };
  struct Hub {
    Hub() {}  // NOLINT(modernize-use-equals-default): leaves the fields unset on purpose
    std::uint32_t node;
    std::uint32_t tail[3];  // as a node's tail slots
    std::uint64_t first;
    std::uint64_t quads_end;
  };

  EdgeLists lists;
  std::size_t n = 0;
  std::size_t blocks = 1;
  std::size_t block_size = 0;
  LargeVector<NodeTerms> terms;
  LargeVector<Hub> hubs;                // in node order
  LargeVector<std::uint32_t> dangling;  // the nodes without kept out-edges, ascending

  [[nodiscard]] std::uint64_t bytes() const {
    return vector_bytes(lists.offsets) + vector_bytes(lists.entries) +
           vector_bytes(lists.out_degree) + vector_bytes(terms) + vector_bytes(hubs) +
           dangling.capacity() * sizeof(std::uint32_t);  // its room may exceed its nodes
  }

  // The block's first hub: hub numbers of its nodes count up from it.
  [[nodiscard]] LargeVector<Hub>::const_iterator first_hub(std::size_t begin) const {
    return std::ranges::lower_bound(hubs, static_cast<std::uint32_t>(begin), {}, &Hub::node);
  }
};

// The fixed terms of nodes [begin, end).
void lay_out_terms(PageRankLayout& layout, std::size_t begin, std::size_t end) {
  const auto pad = static_cast<std::uint32_t>(layout.n);
  const EdgeLists& lists = layout.lists;
  auto hub = static_cast<std::uint32_t>(layout.first_hub(begin) - layout.hubs.begin());
  const std::uint64_t* offsets = lists.offsets.data();
  const std::uint32_t* entries = lists.entries.data();
  PageRankLayout::NodeTerms* terms = layout.terms.data();
  if (lists.entries.empty()) {
    for (std::size_t v = begin; v < end; ++v) terms[v] = {pad, pad, pad, 0};
    return;
  }
  // Every slot reads an entry, the list's own or the last one, and keeps it or the padding: the
  // list lengths come in no pattern, a branch on each slot would often be mispredicted.
  const std::uint64_t last_entry = lists.entries.size() - 1;
  for (std::size_t v = begin; v < end; ++v) {
    const std::uint64_t first = offsets[v];
    const std::uint64_t last = offsets[v + 1];
    const std::uint64_t quads_end = first + (last - first) / 4 * 4;
    const bool is_hub = quads_end != first;
    hub += is_hub ? 1 : 0;
    std::uint32_t tail[3];
    for (std::size_t slot = 0; slot < 3; ++slot) {
      const std::uint64_t at = quads_end + slot;
      const std::uint32_t entry = entries[std::min(at, last_entry)];
      tail[slot] = at < last ? entry : pad;
    }
    if (is_hub) {
      terms[v] = {pad, pad, pad, hub};
      std::ranges::copy(tail, layout.hubs[hub - 1].tail);
    } else {
      terms[v] = {tail[0], tail[1], tail[2], 0};
    }
  }
}

// `pooled`: the nodes are cut into fixed blocks; `threaded`: the blocks are laid out on the pool
// the caller runs in.
PageRankLayout lay_out(EdgeLists lists, bool pooled, bool threaded) {
  PageRankLayout layout;
  layout.lists = std::move(lists);
  const EdgeLists& in = layout.lists;
  const std::size_t n = in.out_degree.size();
  layout.n = n;
  // Counted first, so that each array is allocated once, at its size: grown as they come, both
  // would be copied and their pages faulted in again at every step.
  const std::uint64_t* offsets = in.offsets.data();
  const std::uint32_t* out_degree = in.out_degree.data();
  std::size_t hub_count = 0;
  std::size_t dangling_count = 0;
  for (std::size_t v = 0; v < n; ++v) {
    hub_count += offsets[v + 1] - offsets[v] >= 4 ? 1 : 0;
    dangling_count += out_degree[v] == 0 ? 1 : 0;
  }
  // One slot more than each count: every node is written to the next slot of both, and only a
  // hub or a dangling node moves past it (hubs and dangling nodes come in no pattern, a branch
  // on each would often be mispredicted).
  layout.hubs.resize(hub_count + 1);
  if (pooled) {
    // Room for at least the large arrays' size: a piece of a huge page that is in place already,
    // where a smaller list would take fresh small pages of the heap, each faulted in on its own.
    layout.dangling.reserve(
        std::max(dangling_count + 1, kLargeVectorBytes / sizeof(std::uint32_t)));
  }
  layout.dangling.resize(dangling_count + 1);
  PageRankLayout::Hub* hub = layout.hubs.data();
  std::uint32_t* dangling = layout.dangling.data();
  for (std::size_t v = 0; v < n; ++v) {
    const std::uint64_t first = offsets[v];
    const std::uint64_t length = offsets[v + 1] - first;
    hub->node = static_cast<std::uint32_t>(v);
    hub->first = first;
    hub->quads_end = first + length / 4 * 4;
    hub += length >= 4 ? 1 : 0;
    *dangling = static_cast<std::uint32_t>(v);
    dangling += out_degree[v] == 0 ? 1 : 0;
  }
  layout.hubs.pop_back();
  layout.dangling.pop_back();
  layout.blocks = pooled ? (n + kPagerankBlock - 1) / kPagerankBlock : 1;
  layout.block_size = pooled ? kPagerankBlock : n;
  layout.terms.resize(n);
  if (!threaded || layout.blocks == 1) {
    lay_out_terms(layout, 0, n);
  } else {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layout.blocks, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        lay_out_terms(layout, range.begin() * layout.block_size,
                                      std::min(range.end() * layout.block_size, n));
                      });
  }
  // The terms and the hubs now say where every list lies.
  layout.lists.offsets = {};
  return layout;
}

// Doubles from the large-array allocator, left unset when made: each is written before it is
// read, and setting them all first would only pass over the pages once more.
class UnsetDoubles {
 public:
  explicit UnsetDoubles(std::size_t count)
      : count_(count), data_(LargeVectorAllocator<double>().allocate(count)) {}
  ~UnsetDoubles() { LargeVectorAllocator<double>().deallocate(data_, count_); }
  UnsetDoubles(const UnsetDoubles&) = delete;
  UnsetDoubles& operator=(const UnsetDoubles&) = delete;

  [[nodiscard]] double* data() const { return data_; }

 private:
  std::size_t count_;
  double* data_;
};

// The power iteration over a fixed layout, one pass over the nodes per iteration: the pass that
// sums a node's new rank also keeps its share (weight × rank) for the next iteration and adds its
// change to the L1 distance; the ranks of the dangling nodes are then added for the next
// iteration's dangling total. A node's rank is read by its own sum only, so the new rank takes the
// old one's place; the shares are read across the nodes and are kept twice, the current and the
// next. Pooled, the nodes are cut into fixed blocks whose partial sums are
// added in block order, so the ranks do not depend on the pool's size or its scheduling.
class Iteration {
 public:
  // `threaded`: the blocks of a pooled iteration may be handed to the pool the caller runs in
  // (`step`); else they are passed one after the other on the calling thread (the same sums
  // either way).
  Iteration(const PageRankLayout& layout, double damping, bool threaded)
      : layout_(layout), damping_(damping), threaded_(threaded), arrays_(4 * layout.n + 2) {
    if (threaded) partitioner_.emplace();
    const std::size_t n = layout.n;
    n_ = n;
    inverse_n_ = 1.0 / static_cast<double>(n);
    base_ = (1.0 - damping) / static_cast<double>(n);
    // The rank the dangling nodes hold, added node by node.
    for (std::size_t i = 0; i < layout.dangling.size(); ++i) held_ += inverse_n_;
    hub_totals_.resize(layout.hubs.size() + 1);
    sources_ = layout.lists.entries.data();
    weight_ = arrays_.data();
    rank_ = weight_ + n;
    share_ = rank_ + n;
    next_share_ = share_ + n + 1;
    // Index n is the padding slot: its share -0.0 is never written.
    share_[n] = -0.0;
    next_share_[n] = -0.0;
    blocks_ = layout.blocks;
    block_size_ = layout.block_size;
    partials_.assign(blocks_, Partial{});
  }

  // Sets the first ranks, weights and shares of every node; pooled, on the pool the caller runs
  // in.
  void start() {
    if (!threaded_ || blocks_ == 1) {
      start_nodes(0, n_);
      return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks_, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        start_nodes(range.begin() * block_size_,
                                    std::min(range.end() * block_size_, n_));
                      });
  }

  // One iteration; the L1 distance between the old and the adopted ranks. `on_pool`: a threaded
  // iteration's blocks go to the pool, else they are passed on the calling thread.
  double step(bool on_pool) {
    const double c = held_ * damping_ * inverse_n_ + base_;
    if (!threaded_ || !on_pool) {
      for (std::size_t b = 0; b < blocks_; ++b) {
        const std::size_t begin = b * block_size_;
        partials_[b] = pass(begin, std::min(begin + block_size_, n_), c);
      }
    } else {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(0, blocks_, 1),
          [this, c](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t b = range.begin(); b < range.end(); ++b) {
              const std::size_t begin = b * block_size_;
              const std::size_t end = std::min(begin + block_size_, n_);
              partials_[b] = pass(begin, end, c);
            }
          },
          *partitioner_);
    }
    double diff = 0.0;
    double held = 0.0;
    for (const Partial& partial : partials_) {
      diff += partial.diff;
      held += partial.held;
    }
    std::swap(share_, next_share_);
    held_ = held;
    return diff;
  }

  [[nodiscard]] const double* ranks() const { return rank_; }

 private:
  struct Partial {
    double diff = 0.0;
    double held = 0.0;
  };

  // The first ranks, weights and shares of nodes [begin, end).
  void start_nodes(std::size_t begin, std::size_t end) {
    const LargeVector<std::uint32_t>& out_degree = layout_.lists.out_degree;
    for (std::size_t v = begin; v < end; ++v) {
      const std::uint32_t degree = out_degree[v];
      weight_[v] = degree == 0 ? 0.0 : damping_ / static_cast<double>(degree);
      rank_[v] = inverse_n_;
      share_[v] = weight_[v] * rank_[v];
    }
  }

  Partial pass(std::size_t begin, std::size_t end, double c) {
    const double* share = share_;
    double* hub_totals = hub_totals_.data();
    // The hubs of the block, in node order.
    const auto& hubs = layout_.hubs;
    const auto hub_first = layout_.first_hub(begin);
    for (auto hub = hub_first; hub != hubs.end() && hub->node < end; ++hub) {
      // Four running sums: one would wait on each addition before the next, and the long
      // in-lists of hubs are most of the edges.
      double r0 = 0.0;
      double r1 = 0.0;
      double r2 = 0.0;
      double r3 = 0.0;
      for (std::uint64_t i = hub->first; i < hub->quads_end; i += 4) {
        r0 += share[sources_[i]];
        r1 += share[sources_[i + 1]];
        r2 += share[sources_[i + 2]];
        r3 += share[sources_[i + 3]];
      }
      r0 += share[hub->tail[0]];
      r0 += share[hub->tail[1]];
      r0 += share[hub->tail[2]];
      hub_totals[static_cast<std::size_t>(hub - hubs.begin()) + 1] = (r0 + r1) + (r2 + r3);
    }
    Partial partial;
    const PageRankLayout::NodeTerms* terms = layout_.terms.data();
    const double* weight = weight_;
    double* rank = rank_;
    double* next_share = next_share_;
    for (std::size_t v = begin; v < end; ++v) {
      const PageRankLayout::NodeTerms& t = terms[v];
      double sum = hub_totals[t.hub];
      sum += share[t.tail[0]];
      sum += share[t.tail[1]];
      sum += share[t.tail[2]];
      const double r = c + sum;
      const double change = std::abs(rank[v] - r);
      rank[v] = r;
      next_share[v] = weight[v] * r;
      partial.diff += change;
    }
    const auto& dangling = layout_.dangling;
    const auto dangling_first =
        std::ranges::lower_bound(dangling, static_cast<std::uint32_t>(begin));
    for (auto at = dangling_first; at != dangling.end() && *at < end; ++at)
      partial.held += rank[*at];
    return partial;
  }

  const PageRankLayout& layout_;
  double damping_;
  bool threaded_;
  std::size_t n_ = 0;
  double inverse_n_ = 0.0;
  double base_ = 0.0;
  double held_ = 0.0;  // the rank held by dangling nodes, of the current ranks
  std::size_t blocks_ = 1;
  std::size_t block_size_ = 0;
  const std::uint32_t* sources_ = nullptr;
  // Per hub, its four sums and tail terms added up; index 0 stays 0.0, a node without a hub's.
  LargeVector<double> hub_totals_;
  // The four arrays below side by side, in one block: one mapping, and the fewest pages to fault
  // in (a graph of up to 65,535 nodes takes one huge page). The first three are set by `start`,
  // the next shares by each pass before they are read.
  UnsetDoubles arrays_;
  double* weight_ = nullptr;
  double* rank_ = nullptr;   // the current ranks; a pass puts each node's new rank in its place
  double* share_ = nullptr;  // weight × rank of each node, of the current ranks; then -0.0
  double* next_share_ = nullptr;   // the same of the ranks being built
  std::vector<Partial> partials_;  // per block, of the pass being run
  // Hands each thread the blocks it had the iteration before, whose arrays its cache still holds.
  // Made only for a threaded iteration: its destructor asks the task scheduler for its
  // concurrency, which in a process that has not used the scheduler yet starts it up (loading
  // its libraries) only to destroy an unused partitioner.
  std::optional<tbb::affinity_partitioner> partitioner_;
};

}  // namespace

Result<LargeVector<NodeScore>, std::string> centrality_pagerank(const DirGraph& graph,
                                                                const PageRankParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  // The scoped nodes are the memo's key, the one list of them the call makes.
  AdjacencyMemoKey key{
      AdjacencyKind::PageRankInLists, {}, connection_type_keys(params.scope.connection_types)};
  if (params.scope.listed) {
    key.nodes = collect_listed_nodes(graph, *params.scope.listed);
  } else {
    const std::vector<std::uint32_t> scoped =
        collect_scoped_nodes(graph, params.scope.nodes ? &*params.scope.nodes : nullptr);
    key.nodes.assign(scoped.begin(), scoped.end());
  }
  const LargeVector<std::uint32_t>& nodes = key.nodes;
  if (nodes.empty()) return LargeVector<NodeScore>{};
  const bool pooled = nodes.size() >= kPageRankPoolThreshold;
  // The layout kept from an earlier call on the same scope, else a new one, kept for the next
  // once the call is done with its node list.
  std::shared_ptr<const PageRankLayout> layout = adjacency_memo_find<PageRankLayout>(graph, key);
  // The blocks give the same sums on one thread. A pool of one thread would only move the work,
  // and the lists the calling thread's caches hold, to another thread; a pool still being built
  // would keep the call waiting for it. The kept edges are known once they are laid out; before
  // the scan the graph's live edges stand for them.
  const std::uint64_t work =
      nodes.size() + (layout ? layout->lists.entries.size() : backend_edge_count(graph.backend));
  const bool threaded = pooled && work >= params.threaded_work &&
                        query_pool_size().value_or(1) > 1 && !query_pool_building();
  std::shared_ptr<PageRankLayout> made;
  std::optional<Iteration> iteration;
  bool stopped = false;
  // Threaded, the whole call is one region on the pool, which the calling thread joins: it starts
  // every phase at once, and the workers, which may be asleep or not started yet on a first call,
  // take their part of each as they come (the edge scan's regions run inline in it).
  auto run = [&] {
    if (!layout) {
      made = std::make_shared<PageRankLayout>(
          lay_out(scan_in_lists(graph, nodes, key.keys, threaded), pooled, threaded));
      layout = made;
    }
    iteration.emplace(*layout, params.damping_factor, threaded);
    iteration->start();
    if (params.max_iterations == 0) return;
    // Each pass where the last one was quicker (the blocks give the same sums either way).
    PassChooser chooser;
    for (std::uint64_t done = 0;;) {
      if (deadline_expired(params.deadline)) {
        stopped = true;
        return;
      }
      const bool on_pool = threaded && chooser.on_pool();
      const auto began = std::chrono::steady_clock::now();
      const double diff = iteration->step(on_pool);
      if (threaded) {
        chooser.took(
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - began)
                                           .count()));
      }
      if (diff < params.tolerance) return;
      if (++done >= params.max_iterations) return;
    }
  };
  if (threaded) {
    join_query_pool(run);
  } else {
    run();
  }
  const auto keep_layout = [&] {
    if (!made) return;
    const std::uint64_t bytes = made->bytes() + vector_bytes(key.nodes);
    adjacency_memo_keep(graph, std::move(key), std::move(made), bytes);
  };
  if (stopped) {
    keep_layout();
    return std::unexpected(call_timeout_error());
  }

  LargeVector<NodeScore> scores;
  scores.reserve(nodes.size());
  const double* ranks = iteration->ranks();
  for (std::size_t i = 0; i < nodes.size(); ++i) scores.push_back({nodes[i], ranks[i]});
  keep_layout();
  const bool plain = std::ranges::none_of(scores, [](const NodeScore& s) {
    return std::isnan(s.score) || (s.score == 0.0 && std::signbit(s.score));
  });
  if (params.sorted || !plain) sort_node_scores(scores);
  return scores;
}

}  // namespace tarnel::engine::algorithms

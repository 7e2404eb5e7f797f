/*
 * Counts degrees and finds weak components over plain arrays indexed by node position, without
 * touching a graph. The input check must have passed first, because both kernels index their
 * arrays with relation positions unchecked. Each kernel makes one pass over the relations and then
 * one over the nodes, testing the deadline per relation, and returns rows only when both passes
 * finish.
 */
#include "visual-core/calculations/calculation_kernels.h"

#include <limits>

#include "visual-core/session/work_stop.h"

namespace tarnel::visual {

namespace {

constexpr std::uint32_t kKernelCountMax = std::numeric_limits<std::uint32_t>::max();

// The root of `x`, halving the path on the way: every visited position is pointed at its
// grandparent, which keeps the forest shallow without a second pass.
std::uint32_t kernel_find_root(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  // For the chain 3→2→1→0, a search from 3 points 3 at 1, moves to 1, finds its grandparent is 0
  // and returns 0. The loop ends because a root is its own parent.
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

}  // namespace

std::expected<void, std::string> calculation_deadline_check(const engine::CallDeadline& deadline) {
  return work_stop_check(deadline, kCalculationDeadlineMessage);
}

std::expected<void, std::string> calculation_input_check(const CalculationInput& input) {
  if (input.nodes.size() > kCalculationMaxNodes ||
      input.relations.size() > kCalculationMaxRelations) {
    return std::unexpected("calculation input exceeds 5000 nodes or 20000 relation records");
  }
  // Comparing neighbours is enough to prove strict order and uniqueness together. Empty and
  // single-node inputs skip the loop.
  for (std::size_t i = 1; i < input.nodes.size(); ++i) {
    if (input.nodes[i] <= input.nodes[i - 1]) {
      return std::unexpected("calculation node identities must be unique and sorted");
    }
  }
  const std::size_t count = input.nodes.size();
  for (const auto& [source, target] : input.relations) {
    if (source >= count || target >= count) {
      return std::unexpected("calculation relation endpoint is outside its captured input");
    }
  }
  return {};
}

std::expected<std::vector<DegreeRow>, std::string> degree_kernel(
    const CalculationInput& input, const engine::CallDeadline& deadline) {
  std::vector<std::uint32_t> in(input.nodes.size(), 0);
  std::vector<std::uint32_t> out(input.nodes.size(), 0);
  // With two nodes and relations (0,1), (0,1), (1,1), the rows become {0,2,2} and {3,1,4}: both
  // parallel records count, and the self-loop raises both counters of node 1.
  for (const auto& [source, target] : input.relations) {
    if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
    if (out[source] == kKernelCountMax) return std::unexpected("out-degree overflow");
    ++out[source];
    if (in[target] == kKernelCountMax) return std::unexpected("in-degree overflow");
    ++in[target];
  }
  std::vector<DegreeRow> rows;
  rows.reserve(input.nodes.size());
  for (std::size_t i = 0; i < input.nodes.size(); ++i) {
    std::uint32_t total = 0;
    if (__builtin_add_overflow(in[i], out[i], &total)) {
      return std::unexpected("total-degree overflow");
    }
    rows.push_back({in[i], out[i], total});
  }
  return rows;
}

std::expected<std::vector<ComponentRow>, std::string> weak_components_kernel(
    const CalculationInput& input, const engine::CallDeadline& deadline) {
  const std::size_t count = input.nodes.size();
  std::vector<std::uint32_t> parent(count);
  std::vector<std::uint32_t> size(count, 1);
  for (std::size_t i = 0; i < count; ++i) parent[i] = static_cast<std::uint32_t>(i);
  for (const auto& [source, target] : input.relations) {
    if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
    const std::uint32_t a = kernel_find_root(parent, source);
    const std::uint32_t b = kernel_find_root(parent, target);
    if (a == b) continue;
    // By size; on a tie the target's root goes under the source's.
    const auto [keep, join] = size[b] > size[a] ? std::pair{b, a} : std::pair{a, b};
    parent[join] = keep;
    // Sizes are kept current only at roots; a joined position keeps its old number, so readers
    // must find the root first.
    size[keep] += size[join];
  }
  std::vector<std::uint32_t> label(count, 0);
  std::uint32_t next_label = 1;
  std::vector<ComponentRow> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
    const std::uint32_t root = kernel_find_root(parent, static_cast<std::uint32_t>(i));
    // Zero means not yet labelled, which is why labels start at 1. Scanning positions upward gives
    // a component its label at its smallest node, whichever node is the root. For four nodes and
    // the relation (2,0), the root is 2, yet the rows are {1,2}, {2,1}, {1,2}, {3,1}.
    if (label[root] == 0) label[root] = next_label++;
    rows.push_back({label[root], size[root]});
  }
  return rows;
}

}  // namespace tarnel::visual

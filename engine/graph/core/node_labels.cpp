/*
 * Answers label questions in both directions by joining two sources: the storage side, which knows
 * a node's one primary type, and the graph's map from a secondary label to the nodes carrying it.
 * Going from node to labels means searching the lists of that map, while going from name to nodes
 * is one lookup in each source. The primary part comes first in the results.
 */
#include "engine/graph/core/node_labels.h"

#include <algorithm>
#include <limits>

namespace tarnel::engine {
namespace {

// The pointer borrows the list inside the graph's map, so it must not outlive a change to that
// map. Null covers both a graph without secondary labels and a label with no entry.
const std::vector<std::uint32_t>* label_list(const DirGraph& g, InternedKey label) {
  if (!g.has_secondary_labels || g.secondary_labels.empty()) return nullptr;
  const auto it = g.secondary_labels.find(label);
  return it == g.secondary_labels.end() ? nullptr : &it->second;
}

// Binary search needs the list in ascending node order; in an unsorted list, nodes that are
// present could be missed.
bool lists(const std::vector<std::uint32_t>& nodes, std::uint32_t node) {
  return std::binary_search(nodes.begin(), nodes.end(), node);
}

}  // namespace

std::vector<InternedKey> node_secondary_labels(const DirGraph& g, std::uint32_t node) {
  std::vector<InternedKey> labels;
  if (!g.has_secondary_labels) return labels;
  // The map is keyed by label, so the cost grows with the number of labels in the graph, not with
  // those on this node.
  for (const auto& [label, nodes] : g.secondary_labels) {
    if (lists(nodes, node)) labels.push_back(label);
  }
  // By name; a key the interner lacks sorts by its number, after the named ones.
  std::stable_sort(labels.begin(), labels.end(), [&g](InternedKey a, InternedKey b) {
    const bool ha = g.interner.contains(a);
    const bool hb = g.interner.contains(b);
    if (ha && hb) return key_name_less(g.interner, a, b).value_or(false);
    if (ha != hb) return ha;
    return a < b;
  });
  return labels;
}

std::vector<InternedKey> node_label_keys(const DirGraph& g, std::uint32_t node) {
  const auto primary = backend_node_type(g.backend, node);
  if (!primary) return {};
  std::vector<InternedKey> keys{*primary};
  const auto secondary = node_secondary_labels(g, node);
  keys.insert(keys.end(), secondary.begin(), secondary.end());
  return keys;
}

bool node_has_type(const DirGraph& g, std::uint32_t node, InternedKey type) {
  // An empty optional equals no key, so a node without a primary type falls through to the
  // secondary list.
  if (backend_node_type(g.backend, node) == type) return true;
  const auto* nodes = label_list(g, type);
  return nodes && lists(*nodes, node);
}

std::vector<std::uint32_t> nodes_of_type(const DirGraph& g, std::string_view name) {
  std::vector<std::uint32_t> out;
  if (const auto list = type_index_lookup(g.type_index, name)) out = node_list_to_vec(*list);
  if (const auto* nodes = label_list(g, InternedKey::of(name))) {
    // Plain concatenation: a node found in both lists appears twice, and the count below adds both
    // lengths to match.
    out.insert(out.end(), nodes->begin(), nodes->end());
  }
  return out;
}

std::uint64_t count_nodes_of_type(const DirGraph& g, std::string_view name) {
  std::uint64_t count = 0;
  if (const auto list = type_index_lookup(g.type_index, name)) count = list->size();
  if (const auto* nodes = label_list(g, InternedKey::of(name))) {
    const std::uint64_t extra = nodes->size();
    // The test subtracts before adding because the sum itself could wrap. With a count of max - 1
    // and 3 extra, max - 3 is below the count, so the result is max.
    count = count > std::numeric_limits<std::uint64_t>::max() - extra
                ? std::numeric_limits<std::uint64_t>::max()
                : count + extra;
  }
  return count;
}

}  // namespace tarnel::engine

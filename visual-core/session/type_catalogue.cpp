/*
 * Turns a graph's type index and type connectivity into the small type-level picture, filling the
 * caller's slot table on the way. Types are listed, counted, sorted and cut first; the survivors
 * then get their slots in that order, and pairs are kept only where both ends have one. So the
 * type cuts must come before slot assignment, and slot assignment before the pairs are gathered.
 * Totals and bounds come from the uncut lists, so a client can tell how much was left out.
 */
#include "visual-core/session/type_catalogue.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/introspection/introspection_rules.h"
#include "visual-core/graph_reads/engine_invariant.h"
#include "visual-core/graph_reads/graph_counts.h"
#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {
namespace {

constexpr std::uint64_t kCatalogueTypeEstimate = 96;
constexpr std::uint64_t kCataloguePairEstimate = 64;

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give 0.
std::uint32_t catalogue_u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

bool catalogue_internal_type(std::string_view name) {
  return std::ranges::find(engine::kInternalNodeTypes, name) !=
         std::end(engine::kInternalNodeTypes);
}

struct CatalogueType {
  std::string_view name;
  std::uint64_t count = 0;
  bool supporting = false;
};

// `name` points into the connectivity result rather than owning a copy, so that result must
// outlive the pairs and their sorting.
struct CataloguePair {
  std::uint32_t source_slot = 0;
  std::uint32_t target_slot = 0;
  const std::string* name = nullptr;
  std::uint64_t count = 0;
};

// Drops entries from the end while the estimate passes the list budget, keeping at least one.
template <class T, class Size>
void catalogue_fit_budget(std::vector<T>& kept, Size entry_bytes) {
  std::uint64_t total = 0;
  for (const T& entry : kept) total += entry_bytes(entry);
  // With four-byte type names each entry costs 96 + 4 = 100, so 5242 entries (524200) fit and a
  // 5243rd (524300) is dropped. Callers sort first, which makes the dropped tail the smallest
  // counts.
  while (total > kMetaGraphListBudget && kept.size() > 1) {
    total -= entry_bytes(kept.back());
    kept.pop_back();
  }
}

// Splits at commas, so "ts,geo" gives "ts" and "geo". Empty text returns early, since the loop
// would otherwise yield one empty string.
std::vector<std::string> catalogue_capabilities(const std::string& names) {
  std::vector<std::string> out;
  if (names.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = names.find(',', start);
    // For the last piece `comma` is npos, so the length is far too large and `substr` clamps it to
    // the end of the text.
    out.emplace_back(names.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

}  // namespace

// Boundaries: 15 is Full, 16 and 200 are Compact, 201 and 5000 are TopTypes, 5001 is Summary.
DetailTier detail_tier_for(std::uint64_t core_types) {
  if (core_types < 16) return DetailTier::Full;
  if (core_types <= 200) return DetailTier::Compact;
  if (core_types <= 5000) return DetailTier::TopTypes;
  return DetailTier::Summary;
}

std::expected<TypeCatalogue, CoreError> type_catalogue_build(const engine::DirGraph& graph,
                                                             SlotTable& slots) {
  // The list of node types, without the engine's record types, whose members are not counted.
  std::vector<CatalogueType> listed;
  std::uint64_t internal_members = 0;
  for (const auto& [name, members] : graph_type_entries(graph)) {
    if (catalogue_internal_type(name)) {
      internal_members += members.size();
      continue;
    }
    listed.push_back({name, members.size(), !engine::is_user_node_type(graph, name)});
  }

  TypeCatalogue catalogue;
  MetaGraphMeta& meta = catalogue.meta;
  const std::uint64_t stored_nodes = graph_node_total(graph);
  // The comparison keeps the unsigned subtraction from wrapping to a huge count if the index lists
  // more internal members than there are stored nodes.
  meta.stats.node_count =
      catalogue_u32(stored_nodes > internal_members ? stored_nodes - internal_members : 0);
  meta.stats.edge_count = catalogue_u32(graph_edge_total(graph));
  meta.stats.node_type_count = catalogue_u32(listed.size());
  meta.stats.core_type_count = catalogue_u32(
      std::ranges::count_if(listed, [](const CatalogueType& t) { return !t.supporting; }));
  meta.tier = detail_tier_for(engine::count_user_node_types(graph));

  // Names break ties between equal counts, so the order does not depend on how the type index
  // iterates. Slot numbers follow this order.
  std::ranges::sort(listed, [](const CatalogueType& a, const CatalogueType& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.name < b.name;
  });
  // The cuts work on a copy because `listed` still supplies the uncut total for `node_bound`.
  std::vector<CatalogueType> kept = listed;
  if (meta.tier == DetailTier::TopTypes && kept.size() > kMetaGraphTopTypes) {
    kept.resize(kMetaGraphTopTypes);
  } else if (meta.tier == DetailTier::Summary) {
    kept.clear();
  }
  catalogue_fit_budget(
      kept, [](const CatalogueType& t) { return kCatalogueTypeEstimate + t.name.size(); });

  std::vector<std::string_view> kept_names;
  kept_names.reserve(kept.size());
  for (const CatalogueType& t : kept) kept_names.push_back(t.name);
  const auto flags = engine::node_type_spatial_flags(graph, kept_names);

  std::unordered_map<std::string_view, std::uint32_t> slot_of;
  meta.nodes.reserve(kept.size());
  for (const CatalogueType& t : kept) {
    TARNEL_TRY(const std::uint32_t slot, slot_for_type(slots, t.name));
    slot_of.emplace(t.name, slot);
    MetaGraphNode node{slot, std::string(t.name), catalogue_u32(t.count), {}, t.supporting};
    if (const auto found = flags.find(node.name); found != flags.end()) {
      node.capabilities = catalogue_capabilities(engine::special_column_kind_names(found->second));
    }
    meta.nodes.push_back(std::move(node));
  }

  auto connectivity = engine::type_connectivity(graph);
  if (!connectivity) return std::unexpected(core_error_from_engine_invariant(connectivity.error()));
  // Distinct names, compared by their bytes; a graph has few, so a set beats sorting them all.
  std::unordered_set<std::string_view> relationship_names;
  std::vector<CataloguePair> pairs;
  for (const engine::ConnectivityTriple& triple : *connectivity) {
    // Recorded before the slot test, so relationship types between hidden types still count. In
    // the Summary tier no type has a slot, yet this total remains complete.
    relationship_names.insert(triple.conn);
    const auto source = slot_of.find(triple.src);
    const auto target = slot_of.find(triple.tgt);
    if (source == slot_of.end() || target == slot_of.end()) continue;
    pairs.push_back({source->second, target->second, &triple.conn, triple.count});
  }
  meta.stats.relationship_type_count = catalogue_u32(relationship_names.size());

  // Taken before either cut, as the total that `edge_bound` reports.
  const std::size_t pairs_found = pairs.size();
  // The name and both slots settle equal counts, so which pairs survive the cut is deterministic.
  std::ranges::sort(pairs, [](const CataloguePair& a, const CataloguePair& b) {
    if (a.count != b.count) return a.count > b.count;
    if (*a.name != *b.name) return *a.name < *b.name;
    if (a.source_slot != b.source_slot) return a.source_slot < b.source_slot;
    return a.target_slot < b.target_slot;
  });
  if (pairs.size() > kMetaGraphMaxPairs) pairs.resize(kMetaGraphMaxPairs);
  catalogue_fit_budget(
      pairs, [](const CataloguePair& p) { return kCataloguePairEstimate + p.name->size(); });

  meta.edges.reserve(pairs.size());
  catalogue.links.reserve(2 * pairs.size());
  for (const CataloguePair& pair : pairs) {
    view_edge_insert(slots,
                     ViewEdge{std::nullopt, pair.source_slot, pair.target_slot, *pair.name, true});
    meta.edges.push_back(
        {pair.source_slot, pair.target_slot, *pair.name, catalogue_u32(pair.count)});
    // Floats hold slots exactly here: at 96 or more per type the budget admits at most 5461 types,
    // far below 2^24.
    catalogue.links.push_back(static_cast<float>(pair.source_slot));
    catalogue.links.push_back(static_cast<float>(pair.target_slot));
  }
  // Starting at 0 matches the type slots only because `slots` was empty on entry.
  catalogue.points = spiral_slot_positions(0, meta.nodes.size());

  // For example, 300 short-named user types give the TopTypes tier and a bound of 50 returned, 300
  // total, truncated.
  meta.node_bound = {catalogue_u32(meta.nodes.size()), catalogue_u32(listed.size()),
                     meta.nodes.size() < listed.size()};
  meta.edge_bound = {catalogue_u32(meta.edges.size()), catalogue_u32(pairs_found),
                     meta.edges.size() < pairs_found};
  return catalogue;
}

}  // namespace tarnel::visual

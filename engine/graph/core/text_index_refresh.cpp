/*
 * Brings a text index up to date with the nodes that changed in the graph. Under the index lock, a
 * refresh takes the pending slots and those added since the last one, counts how many concern this
 * index, and by that count works document by document, merges a batch, or rebuilds from the type's
 * node list. All three ways read node text through one reader. The queries at the end take no
 * index lock here.
 */
#include "engine/graph/core/text_index_refresh.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/indexes/index_take_pending.h"
#include "engine/graph/indexes/text_index_documents.h"
#include "engine/graph/storage/node_text_of_property.h"

namespace tarnel::engine {
namespace {

// Up to 99 affected slots are handled one by one, 100 up to the rebuild threshold as a batch, and
// more by a rebuild. The threshold grows with the index: 2,000 affected slots rebuild an index of
// 10,000 documents but are batched in one of 50,000.
constexpr std::uint64_t kBatchFrom = 100;
constexpr std::uint64_t kSmallRebuildThreshold = 1'500;
constexpr std::uint64_t kLargeRebuildThreshold = 5'000;
constexpr std::size_t kLargeIndexDocuments = 20'000;

// Posting lists are kept in ascending slot order, which the merge in `batch` relies on.
bool slot_before(const TextPosting& a, const TextPosting& b) { return a.slot < b.slot; }

// What the refresh reads of the graph for one candidate slot.
class CandidateReader {
 public:
  CandidateReader(const DirGraph& graph, std::string_view node_type, std::string_view property)
      : graph_(graph),
        node_type_(node_type),
        property_(property),
        type_key_(InternedKey::of(node_type)),
        property_key_(InternedKey::of(property)) {}

  [[nodiscard]] bool is_node_of_type(std::uint32_t slot) const {
    return backend_node_type(graph_.backend, slot) == type_key_;
  }

  // The slot's text: a live node of the type that resolves and has text for the property.
  [[nodiscard]] std::optional<std::string> text(std::uint32_t slot) const {
    if (!is_node_of_type(slot)) return std::nullopt;
    return resolved_text(slot);
  }

  // The text of a node the type index lists, whatever its slot says of its type.
  [[nodiscard]] std::optional<std::optional<std::string>> listed_text(std::uint32_t slot) const {
    // The outer optional is empty when the slot does not resolve, and the rebuild passes over it;
    // the inner one is empty when the node has no text, and the rebuild counts it as untexted.
    if (!storage_resolve_node(graph_.backend, slot)) return std::nullopt;
    return resolved_text(slot);
  }

 private:
  [[nodiscard]] std::optional<std::string> resolved_text(std::uint32_t slot) const {
    const std::optional<NodeView> view = storage_resolve_node(graph_.backend, slot);
    if (!view) return std::nullopt;
    return node_text_of_property(*view, node_type_, property_, property_key_);
  }

  // The reader keeps a reference and views, so the graph and both names must outlive it.
  const DirGraph& graph_;
  std::string_view node_type_;
  std::string_view property_;
  InternedKey type_key_;
  InternedKey property_key_;
};

// The pending slots, then the new slots that are not also pending.
std::vector<std::uint32_t> candidate_slots(const TakenPending& taken) {
  // Pending slots {2, 7} with watermarks 5 and 9 give 2 and 7, then 5, 6 and 8.
  std::vector<std::uint32_t> slots(taken.slots.begin(), taken.slots.end());
  for (std::uint32_t s = taken.old_watermark; s < taken.new_watermark; ++s) {
    if (!taken.slots.contains(s)) slots.push_back(s);
  }
  return slots;
}

// Ignores the candidates and fills a new core, which replaces the old one only at the end. The
// result counts every listed node, also those that were passed over or have no text.
std::uint64_t full_rebuild(TextIndex& index, const DirGraph& graph, std::string_view node_type,
                           const CandidateReader& reader) {
  const std::optional<TypeNodeList> list = type_index_lookup(graph.type_index, node_type);
  const std::vector<std::uint32_t> nodes =
      list ? node_list_to_vec(*list) : std::vector<std::uint32_t>{};
  TextIndexCore core;
  std::uint64_t untexted = 0;
  for (const std::uint32_t slot : nodes) {
    const auto text = reader.listed_text(slot);
    if (!text) continue;
    if (!*text) {
      ++untexted;
      continue;
    }
    (void)text_index_remove_document(core, slot);
    AnalyzedText analysed = text_index_analyze_document(core, **text);
    for (const auto [term, tf] : analysed.terms) core.postings[term].push_back({slot, tf});
    core.total_length += analysed.length;
    // This moves the terms away, so the loop that reads them has to come first.
    core.forward.insert_or_assign(slot, TextDocument{std::move(analysed.terms), analysed.length});
  }
  for (auto& postings : core.postings) {
    if (postings.size() >= 2) std::stable_sort(postings.begin(), postings.end(), slot_before);
  }
  index.core = std::move(core);
  index.untexted_count = untexted;
  return nodes.size();
}

// Two passes rewrite each posting list once, however many candidates share the term: the first
// swaps the forward documents and collects additions by term, the second merges these with the
// surviving postings.
std::uint64_t batch(TextIndexCore& core, const std::vector<std::uint32_t>& candidates,
                    const CandidateReader& reader) {
  // Candidates are distinct: the touched slots are marked in a bitmap the merges test cheaply.
  const std::uint32_t top =
      candidates.empty() ? 0 : *std::max_element(candidates.begin(), candidates.end());
  std::vector<bool> touched(candidates.empty() ? 0 : std::size_t{top} + 1);
  std::map<std::uint32_t, std::vector<TextPosting>> dirty;  // term → additions
  for (const std::uint32_t slot : candidates) {
    const std::optional<std::string> text = reader.text(slot);
    // Marked even when the slot has no text, so that the merge drops the postings of a removed
    // document.
    touched[slot] = true;
    if (auto old = core.forward.extract(slot); !old.empty()) {
      // Capped at the current total, since the unsigned length would otherwise wrap below zero.
      core.total_length -= std::min<std::uint64_t>(core.total_length, old.mapped().length);
      // The bare index creates an empty entry, so that a term the document no longer has is still
      // merged and loses its old posting.
      for (const TextTermFrequency& t : old.mapped().terms) dirty[t.term];
    }
    if (!text) continue;
    AnalyzedText analysed = text_index_analyze_document(core, *text);
    for (const auto [term, tf] : analysed.terms) dirty[term].push_back({slot, tf});
    core.total_length += analysed.length;
    core.forward.insert_or_assign(slot, TextDocument{std::move(analysed.terms), analysed.length});
  }
  for (auto& [term, additions] : dirty) {
    if (term >= core.postings.size()) continue;
    std::stable_sort(additions.begin(), additions.end(), slot_before);
    const std::vector<TextPosting>& old = core.postings[term];
    std::vector<TextPosting> merged;
    merged.reserve(old.size() + additions.size());
    auto add = additions.begin();
    // With old slots 2, 5, 9 and additions 4, 5, slot 2 is kept, the touched 5 is skipped, and 4
    // and the new 5 go in ahead of 9, giving 2, 4, 5, 9.
    for (const TextPosting& p : old) {
      if (p.slot < touched.size() && touched[p.slot]) continue;
      while (add != additions.end() && add->slot < p.slot) merged.push_back(*add++);
      merged.push_back(p);
    }
    merged.insert(merged.end(), add, additions.end());
    core.postings[term] = std::move(merged);
    if (core.postings[term].empty()) text_index_free_term(core, term);
  }
  return candidates.size();
}

std::uint64_t incremental(TextIndexCore& core, const std::vector<std::uint32_t>& candidates,
                          const CandidateReader& reader) {
  for (const std::uint32_t slot : candidates) {
    // No text also means a deleted node or one of another type, so any document left under the
    // slot is removed.
    if (const std::optional<std::string> text = reader.text(slot)) {
      text_index_put_document(core, slot, *text);
    } else {
      (void)text_index_remove_document(core, slot);
    }
  }
  return candidates.size();
}

}  // namespace

std::uint64_t text_index_build_batch(TextIndex& index, const DirGraph& graph,
                                     std::string_view node_type, bool read_only) {
  if (read_only || index.pending == nullptr) return 0;
  const std::unique_lock lock(index.lock);
  const std::optional<TakenPending> taken =
      index_take_pending(*index.pending, backend_node_bound(graph.backend));
  if (!taken) return 0;
  const CandidateReader reader(graph, node_type, index.property);
  const std::vector<std::uint32_t> candidates = candidate_slots(*taken);
  std::uint64_t affected = 0;
  for (const std::uint32_t slot : candidates) {
    // The second test catches nodes that were deleted or changed type but still have a document to
    // drop. Other slots do not sway the choice of method, yet stay among the candidates.
    if (reader.is_node_of_type(slot) || index.core.forward.contains(slot)) ++affected;
  }
  const std::uint64_t threshold = index.core.forward.size() >= kLargeIndexDocuments
                                      ? kLargeRebuildThreshold
                                      : kSmallRebuildThreshold;
  std::uint64_t examined = 0;
  if (affected > threshold) {
    examined = full_rebuild(index, graph, node_type, reader);
  } else if (affected >= kBatchFrom) {
    examined = batch(index.core, candidates, reader);
  } else {
    examined = incremental(index.core, candidates, reader);
  }
  index.refresh_counter.fetch_add(1, std::memory_order_acq_rel);
  return examined;
}

std::uint64_t text_index_unindexed_count(const TextIndex& index, const DirGraph& graph) {
  if (index.pending == nullptr) return 0;
  return index_unindexed_count(*index.pending, backend_node_bound(graph.backend));
}

bool text_index_is_stale(const TextIndex& index, const DirGraph& graph) {
  return text_index_unindexed_count(index, graph) != 0;
}

bool text_index_within_refresh_limit(const TextIndex& index, const DirGraph& graph) {
  const std::uint64_t unindexed = text_index_unindexed_count(index, graph);
  // An up-to-date index gives false too: with a limit of 500, counts of 1 to 500 give true, 0 and
  // 501 false.
  return unindexed != 0 && unindexed <= index.auto_refresh_limit.load(std::memory_order_relaxed);
}

}  // namespace tarnel::engine

/*
 * Keeps the last JSON text of four arrays, the slice's nodes and edges and the subset's visible
 * nodes and edge ids, each in its own process-wide slot. Every lookup goes through one routine
 * that compares the array with the kept one and writes it again only when they differ. The slots
 * are independent, so changed edges leave the kept node text in use.
 */
#include "visual-core/shared/slice_text_cache.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace {

// One kept array with its text.
template <class T>
struct SliceTextEntry {
  std::vector<T> records;
  std::string text;
};

template <class T>
struct SliceTextSlot {
  // Guards the `entry` pointer alone; an entry is const once stored and needs no lock to read.
  std::mutex mutex;
  std::shared_ptr<const SliceTextEntry<T>> entry;
};

// The text of `records`: the kept one when equal, else written and kept.
template <class T, class Write>
std::shared_ptr<const std::string> slice_text_for(SliceTextSlot<T>& slot,
                                                  const std::vector<T>& records, Write write) {
  // This reference keeps the entry alive during the comparison, even if another thread replaces it
  // in the slot meanwhile.
  std::shared_ptr<const SliceTextEntry<T>> kept;
  {
    const std::lock_guard lock(slot.mutex);
    kept = slot.entry;
  }
  // Two threads that miss together both write: each returns the text of its own records, and the
  // later one to lock stays in the slot.
  if (!kept || kept->records != records) {
    auto fresh = std::make_shared<SliceTextEntry<T>>();
    fresh->records = records;
    engine::json::StringSink sink;
    engine::json::JsonWriter writer(sink);
    // Writing into a growable buffer cannot fail; should it, nothing is kept.
    if (!write(writer, std::span<const T>(records))) return nullptr;
    fresh->text = std::move(sink).take();
    kept = std::move(fresh);
    const std::lock_guard lock(slot.mutex);
    slot.entry = kept;
  }
  // The text lives as long as the entry that holds it.
  return std::shared_ptr<const std::string>(kept, &kept->text);
}

SliceTextSlot<SliceNode>& slice_node_texts() {
  static SliceTextSlot<SliceNode> slot;
  return slot;
}

SliceTextSlot<ViewEdge>& slice_edge_texts() {
  static SliceTextSlot<ViewEdge> slot;
  return slot;
}

SliceTextSlot<NodeHandle>& subset_node_texts() {
  static SliceTextSlot<NodeHandle> slot;
  return slot;
}

SliceTextSlot<std::uint32_t>& subset_edge_id_texts() {
  static SliceTextSlot<std::uint32_t> slot;
  return slot;
}

}  // namespace

SliceTexts slice_text_cache_lookup(const GraphSliceMeta& slice) {
  SliceTexts texts;
  texts.nodes = slice_text_for(slice_node_texts(), slice.nodes, wire_write_slice_nodes);
  texts.edges = slice_text_for(slice_edge_texts(), slice.edges, wire_write_view_edges);
  return texts;
}

std::shared_ptr<const std::string> slice_text_cache_edges(const std::vector<ViewEdge>& edges) {
  // Shares the edge slot with `slice_text_cache_lookup`, so either call can reuse what the other
  // wrote.
  return slice_text_for(slice_edge_texts(), edges, wire_write_view_edges);
}

SubsetTexts subset_text_cache_lookup(const SubsetSnapshot& subset) {
  SubsetTexts texts;
  texts.visible_nodes =
      slice_text_for(subset_node_texts(), subset.visible_nodes, wire_write_subset_visible_nodes);
  texts.visible_edge_ids = slice_text_for(subset_edge_id_texts(), subset.visible_edge_ids,
                                          wire_write_subset_visible_edge_ids);
  return texts;
}

}  // namespace tarnel::visual

#pragma once
// The JSON of the last published slice's node and edge arrays, kept so that a revision whose
// slice did not change (a style, a selection, a filter, a no-op load) copies them instead of
// writing them again.
//
//   SliceTexts texts = slice_text_cache_lookup(snapshot.slice);
//   wire_write_shared_snapshot_meta(out, snapshot, texts.view());
//
// The key is the arrays themselves: a lookup compares the slice's nodes and edges with the kept
// ones and returns their texts only when they are equal, else writes the arrays, keeps them with
// their texts and returns those. Equal records write equal bytes: a node record's derived values
// (the typed key and the key) are read from the immutable graph of the session whose generation
// its handle carries, so equal handles and node ids stand for the same values bit for bit. The
// texts therefore never differ from what the record writer produces for the same arrays.
//
// Thread safety: one process-wide cache behind a lock held only to take or replace an entry; the
// kept arrays are immutable and compared outside the lock.

#include <memory>
#include <string>
#include <vector>

#include "visual-core/model/slice.h"
#include "visual-core/model/subset.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_subset_records.h"

namespace tarnel::visual {

struct SliceTexts {
  std::shared_ptr<const std::string> nodes;
  std::shared_ptr<const std::string> edges;

  [[nodiscard]] SliceArrayTexts view() const {
    return SliceArrayTexts{nodes ? std::string_view(*nodes) : std::string_view(),
                           edges ? std::string_view(*edges) : std::string_view()};
  }
};

// The subset's visible lists, kept the same way: a revision that leaves the subset alone (most
// changes but a filter or a load that shows new nodes) copies them.
struct SubsetTexts {
  std::shared_ptr<const std::string> visible_nodes;
  std::shared_ptr<const std::string> visible_edge_ids;

  [[nodiscard]] SubsetListTexts view() const {
    return SubsetListTexts{
        visible_nodes ? std::string_view(*visible_nodes) : std::string_view(),
        visible_edge_ids ? std::string_view(*visible_edge_ids) : std::string_view()};
  }
};

// The texts of the arrays of `slice`, from the cache when they are the kept ones.
[[nodiscard]] SliceTexts slice_text_cache_lookup(const GraphSliceMeta& slice);

// The text of the edge array alone, from the same cache (a reply whose slice lists only the new
// nodes but every edge of the view leaves the kept node array alone).
[[nodiscard]] std::shared_ptr<const std::string> slice_text_cache_edges(
    const std::vector<ViewEdge>& edges);

// The texts of the visible lists of `subset`, from the cache when they are the kept ones.
[[nodiscard]] SubsetTexts subset_text_cache_lookup(const SubsetSnapshot& subset);

}  // namespace tarnel::visual

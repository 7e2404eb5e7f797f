#pragma once
// The "text_index" section of a container: stored text indexes, one per (node type, property).
//
// Payload: the magic "TRNTIDX1", the version 1 (u32 little-endian), then the compact encoding of
// a sequence of entries, nothing after it. An entry holds the node type, the property, a stored
// text and a stored 64-bit value, the indexed slot count, the refresh limit, the stale slots
// (u32 varints), the postings (per term: its text, then (slot, frequency) pairs of u32 varints)
// and the indexed document slots.
//
// Only the postings are stored: the term ids, the dictionary, the forward view, the document
// lengths and the total length are rebuilt from them, then checked with `text_index_validate`.
// A text index is a rebuildable cache: a wrong header, an oversize or undecodable payload leaves
// the whole section out; an entry that fails a check is dropped alone. Nothing is reported.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/codec/compact_reader.h"
#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine {

struct DirGraph;

// (node type, property) pairs whose stored text index must not be restored.
using TextIndexSkipSet = std::set<std::pair<std::string, std::string>>;

struct TextIndexTermPostings {
  std::string term;
  std::vector<TextPosting> postings;
};

struct TextIndexEntry {
  std::string node_type;
  std::string property;
  std::string stored_text;
  std::uint64_t stored_value = 0;
  std::uint32_t indexed_slot_count = 0;
  std::uint64_t auto_refresh_limit = 0;
  std::vector<std::uint32_t> stale_slots;
  std::vector<TextIndexTermPostings> postings;
  std::vector<std::uint32_t> documents;
};

[[nodiscard]] codec::CompactResult<TextIndexEntry> decode_text_index_entry(
    codec::CompactReader& reader);

// The index core described by stored postings: terms with postings take ids from 0 in stored
// order (terms without postings take none), each posting adds (term, frequency) to its slot's
// document with a length that saturates at 2^32 − 1, and every listed document slot without
// postings gets an empty document. The result is not checked.
[[nodiscard]] TextIndexCore text_index_core_from_postings(
    std::vector<TextIndexTermPostings> postings, const std::vector<std::uint32_t>& documents);

// Installs into `graph.text_indexes` every entry that is not in `skip`, whose stale slots lie
// below its indexed slot count, whose node type the graph knows and whose rebuilt core passes
// validation; an installed index replaces the one held under its pair. Returns how many were
// installed.
std::size_t load_text_index_section(std::span<const std::uint8_t> payload, DirGraph& graph,
                                    const TextIndexSkipSet& skip);

// The decompressor's head check for this section (index_section_frame.h).
[[nodiscard]] codec::HeadVerdict text_index_section_head(std::span<const std::uint8_t> head);

}  // namespace tarnel::engine

/*
 * Turns a stored payload back into text indexes and installs them in the graph. The payload is
 * first decoded in full into plain entries, and a failure there installs nothing. Each entry then
 * passes cheap filters before its core is rebuilt from the postings and validated, and only a
 * complete index is put into the graph's map. The head check uses the same entry decoder as the
 * load, so both read one layout.
 */
#include "engine/graph/io/container/text_index_section.h"

#include <algorithm>
#include <limits>

#include "engine/base/codec/compact_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/io/container/index_section_frame.h"

namespace tarnel::engine {
namespace {

using codec::CompactReader;
using codec::CompactResult;

constexpr std::string_view kMagic = "TRNTIDX1";
constexpr std::uint32_t kVersion = 1;

CompactResult<TextIndexTermPostings> read_term(CompactReader& reader) {
  TextIndexTermPostings term;
  TARNEL_TRY(term.term, reader.read_string());
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  // Each posting takes at least two bytes.
  term.postings.reserve(
      codec::sequence_reservation(count, reader.remaining() / 2, codec::kReserveKeyValuePairs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const std::uint32_t slot, reader.read_u32());
    TARNEL_TRY(const std::uint32_t tf, reader.read_u32());
    term.postings.push_back({slot, tf});
  }
  return term;
}

// Compares before adding because the unsigned sum would wrap: with a at 2^32 − 1 and b at 1 the
// result stays 2^32 − 1 instead of 0.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

// An entry without stale slots passes, even with an indexed slot count of 0.
bool stale_slots_fit(const TextIndexEntry& entry) {
  return std::all_of(entry.stale_slots.begin(), entry.stale_slots.end(),
                     [&](std::uint32_t s) { return s < entry.indexed_slot_count; });
}

}  // namespace

// The reads follow the stored field order and none can be moved: no field carries a tag, so a
// swapped read would take another field's bytes.
CompactResult<TextIndexEntry> decode_text_index_entry(CompactReader& reader) {
  TextIndexEntry entry;
  TARNEL_TRY(entry.node_type, reader.read_string());
  TARNEL_TRY(entry.property, reader.read_string());
  TARNEL_TRY(entry.stored_text, reader.read_string());
  TARNEL_TRY(entry.stored_value, reader.read_u64());
  TARNEL_TRY(entry.indexed_slot_count, reader.read_u32());
  TARNEL_TRY(entry.auto_refresh_limit, reader.read_u64());
  TARNEL_TRY(entry.stale_slots, codec::read_u32_list(reader));
  TARNEL_TRY(const std::uint64_t terms, reader.read_count());
  entry.postings.reserve(
      codec::sequence_reservation(terms, reader.remaining() / 2, codec::kReserveStrings));
  for (std::uint64_t i = 0; i < terms; ++i) {
    TARNEL_TRY(auto term, read_term(reader));
    entry.postings.push_back(std::move(term));
  }
  TARNEL_TRY(entry.documents, codec::read_u32_list(reader));
  return entry;
}

TextIndexCore text_index_core_from_postings(std::vector<TextIndexTermPostings> postings,
                                            const std::vector<std::uint32_t>& documents) {
  TextIndexCore core;
  for (auto& term : postings) {
    if (term.postings.empty()) continue;
    // The id is the position in both term_names and postings, so the two must grow together;
    // skipping empty terms before this point keeps ids free of gaps.
    const auto id = static_cast<std::uint32_t>(core.term_names.size());
    // The dictionary key is a view into this string. Holding it behind a shared pointer keeps its
    // address fixed while term_names reallocates.
    auto name = std::make_shared<const std::string>(std::move(term.term));
    // A repeated term text maps to its last id; validation then refuses the earlier one.
    core.dictionary.insert_or_assign(std::string_view(*name), id);
    core.term_names.push_back(std::move(name));
    core.postings.push_back(std::move(term.postings));
  }
  core.forward.reserve(documents.size());
  // Inverts postings into documents; ascending ids leave each document's terms in id order. With
  // term 0 at (slot 3, tf 2) and term 1 at (3, 1) and (5, 4), slot 3 gets length 3 and slot 5
  // length 4.
  for (std::uint32_t id = 0; id < core.postings.size(); ++id) {
    for (const TextPosting& posting : core.postings[id]) {
      TextDocument& doc = core.forward[posting.slot];
      doc.terms.push_back({id, posting.tf});
      doc.length = saturating_add(doc.length, posting.tf);
    }
  }
  // Leaves documents that already have terms untouched and adds only the missing ones, with length
  // 0.
  for (const std::uint32_t slot : documents) core.forward.try_emplace(slot);
  for (const auto& [slot, doc] : core.forward) core.total_length += doc.length;
  return core;
}

codec::HeadVerdict text_index_section_head(std::span<const std::uint8_t> head) {
  return index_section_head(head, kMagic, kVersion, decode_text_index_entry);
}

std::size_t load_text_index_section(std::span<const std::uint8_t> payload, DirGraph& graph,
                                    const TextIndexSkipSet& skip) {
  auto entries = decode_index_section_entries<TextIndexEntry>(payload, kMagic, kVersion,
                                                              decode_text_index_entry);
  if (!entries) return 0;
  std::size_t installed = 0;
  for (auto& entry : *entries) {
    if (skip.contains({entry.node_type, entry.property})) continue;
    if (!stale_slots_fit(entry)) continue;
    if (!graph_has_node_type(graph, entry.node_type)) continue;
    auto index = std::make_shared<TextIndex>();
    // Moves the postings out of the entry, while the type and property stay intact because the map
    // key below still needs them.
    index->core = text_index_core_from_postings(std::move(entry.postings), entry.documents);
    if (!text_index_validate(index->core)) continue;
    index->property = entry.property;
    index->pending = make_index_pending(
        std::set<std::uint32_t>(entry.stale_slots.begin(), entry.stale_slots.end()),
        entry.indexed_slot_count);
    index->auto_refresh_limit.store(entry.auto_refresh_limit, std::memory_order_relaxed);
    index->stored_text = std::move(entry.stored_text);
    index->stored_value = entry.stored_value;
    graph.text_indexes.insert_or_assign({std::move(entry.node_type), std::move(entry.property)},
                                        std::move(index));
    // Counts installations, not distinct pairs: two valid entries for one pair add 2, and the
    // later one stays in the map.
    ++installed;
  }
  return installed;
}

}  // namespace tarnel::engine

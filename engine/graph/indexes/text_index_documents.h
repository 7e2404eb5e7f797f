#pragma once
// The document operations of a text index core (text_index.h): analysing a text into interned
// terms, putting and removing one node slot's document, and retiring a term id.
//
// Terms are interned while a text is analysed, before its document is stored: a new term takes
// the last freed id when there is one (its posting list is already there, empty), else a new id at
// the end of the term slots. A term whose last posting goes away is retired: its name and
// dictionary entry are dropped and its id is pushed onto the free list, to be reused next.
//
// Thread safety: every operation changes the core; the caller holds the index lock exclusively.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine {

// The analysis of one text: (term id, frequency) pairs ascending by id, and the token count
// (saturating at the largest u32).
struct AnalyzedText {
  std::vector<TextTermFrequency> terms;
  std::uint32_t length = 0;
};

// Interns every token of `text` into `core` and counts them.
[[nodiscard]] AnalyzedText text_index_analyze_document(TextIndexCore& core, std::string_view text);

// Replaces the document of `slot` by the analysis of `text`: postings inserted in slot order,
// the total length and the forward view updated.
void text_index_put_document(TextIndexCore& core, std::uint32_t slot, std::string_view text);

// Removes the document of `slot` with its postings, retiring terms left without postings; false
// when the slot had no document.
bool text_index_remove_document(TextIndexCore& core, std::uint32_t slot);

// Retires a live term id (nothing for a freed or unknown id); its posting list stays, empty.
void text_index_free_term(TextIndexCore& core, std::uint32_t term);

}  // namespace tarnel::engine

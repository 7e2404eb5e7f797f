/*
 * Keeps the postings, forward documents, term ids and total length of a text index core in step as
 * documents come and go. Putting a document removes the slot's old one, interns the new tokens,
 * inserts one posting per distinct term and stores the forward entry. Removing uses that forward
 * entry to find the postings to erase, and frees a term once its list is empty. Freed ids form a
 * stack that interning pops before it adds new term slots.
 */
#include "engine/graph/indexes/text_index_documents.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "engine/graph/indexes/text_analyzer.h"

namespace tarnel::engine {
namespace {

// Compares against the room left above b, so the test itself cannot wrap: for the largest value
// plus 1 it returns the largest value.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

std::uint32_t intern_term(TextIndexCore& core, std::string_view text) {
  if (const auto it = core.dictionary.find(text); it != core.dictionary.end()) return it->second;
  auto name = std::make_shared<const std::string>(text);
  std::uint32_t id = 0;
  if (!core.free_ids.empty()) {
    id = core.free_ids.back();
    core.free_ids.pop_back();
    core.term_names[id] = name;
  } else {
    id = static_cast<std::uint32_t>(core.term_names.size());
    core.term_names.push_back(name);
    // Names and posting lists grow together, because one id indexes both.
    core.postings.emplace_back();
  }
  // The key must view the shared name and not the caller's text, which may be gone later. The
  // string stays in place when the name vector grows.
  core.dictionary.emplace(std::string_view(*name), id);
  return id;
}

// The position of `slot` in an ascending posting list, else in any list by a linear scan.
std::vector<TextPosting>::iterator find_posting(std::vector<TextPosting>& list,
                                                std::uint32_t slot) {
  const auto it =
      std::lower_bound(list.begin(), list.end(), slot,
                       [](const TextPosting& p, std::uint32_t s) { return p.slot < s; });
  if (it != list.end() && it->slot == slot) return it;
  return std::find_if(list.begin(), list.end(),
                      [slot](const TextPosting& p) { return p.slot == slot; });
}

}  // namespace

// Terms get their names here but no postings yet. A caller that stops after this step leaves new
// terms with empty lists, which text_index_validate rejects.
AnalyzedText text_index_analyze_document(TextIndexCore& core, std::string_view text) {
  std::vector<std::uint32_t> ids;
  std::size_t position = 0;
  while (const auto token = text_analyzer_tokens(text, position)) {
    ids.push_back(intern_term(core, token->text()));
  }
  // Sorting puts equal ids side by side, so counting needs to look only at the last pair, and the
  // pairs come out ascending: ids 7, 2, 7 become (2, 1) and (7, 2).
  std::sort(ids.begin(), ids.end());
  AnalyzedText out;
  out.length = ids.size() > std::numeric_limits<std::uint32_t>::max()
                   ? std::numeric_limits<std::uint32_t>::max()
                   : static_cast<std::uint32_t>(ids.size());
  for (const std::uint32_t id : ids) {
    if (!out.terms.empty() && out.terms.back().term == id) {
      out.terms.back().tf = saturating_add(out.terms.back().tf, 1);
    } else {
      out.terms.push_back({id, 1});
    }
  }
  return out;
}

// The old document goes first, so the insertions below do not add a second posting for the slot;
// ids freed by that removal may be reused at once by the new text.
void text_index_put_document(TextIndexCore& core, std::uint32_t slot, std::string_view text) {
  (void)text_index_remove_document(core, slot);
  AnalyzedText analysed = text_index_analyze_document(core, text);
  for (const auto [term, tf] : analysed.terms) {
    auto& list = core.postings[term];
    const auto at =
        std::lower_bound(list.begin(), list.end(), slot,
                         [](const TextPosting& p, std::uint32_t s) { return p.slot < s; });
    list.insert(at, TextPosting{slot, tf});
  }
  core.total_length += analysed.length;
  core.forward.insert_or_assign(slot, TextDocument{std::move(analysed.terms), analysed.length});
}

bool text_index_remove_document(TextIndexCore& core, std::uint32_t slot) {
  // Extracting takes the entry out of the map but keeps the document alive in the node handle, so
  // its terms can still be read below.
  auto node = core.forward.extract(slot);
  if (node.empty()) return false;
  const TextDocument& doc = node.mapped();
  // Subtracts no more than the total holds, since an unsigned total would otherwise wrap to a huge
  // number.
  core.total_length -= std::min<std::uint64_t>(core.total_length, doc.length);
  for (const TextTermFrequency& t : doc.terms) {
    if (t.term >= core.postings.size()) continue;
    auto& list = core.postings[t.term];
    if (const auto it = find_posting(list, slot); it != list.end()) list.erase(it);
    if (list.empty()) text_index_free_term(core, t.term);
  }
  return true;
}

// The early return keeps an id from being pushed onto the free list twice. The posting list is not
// cleared here, so it must already be empty when the id is retired.
void text_index_free_term(TextIndexCore& core, std::uint32_t term) {
  if (term >= core.term_names.size() || core.term_names[term] == nullptr) return;
  // The dictionary's key views the name: drop the entry before the name.
  core.dictionary.erase(std::string_view(*core.term_names[term]));
  core.term_names[term].reset();
  core.free_ids.push_back(term);
}

}  // namespace tarnel::engine

/*
 * Checks that the two views of a text index core agree, and looks up a term's frequency in one
 * document. Validation walks the forward documents first, fetching each pair's posting through a
 * finder that remembers per term whether its list is ascending. It then walks the named terms and
 * looks each posting up in the forward view, so a triple held by one view alone is found from
 * either side. The order of the checks matters: later steps index arrays and binary-search lists
 * whose size and order earlier steps have already proved.
 */
#include "engine/graph/indexes/text_index.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace tarnel::engine {
namespace {

// Finds a slot's posting in a term's list. Lists are expected ascending, and then a binary search
// finds it; a list that is not ascending (validation reports that later) is indexed once by slot,
// the first posting of a slot winning as a linear scan would, so the check stays linear.
class PostingFinder {
 public:
  explicit PostingFinder(const std::vector<std::vector<TextPosting>>& postings)
      : postings_(postings), state_(postings.size(), State::Unknown), unsorted_(postings.size()) {}

  // The term must be below the number of posting lists, which the caller tests. The verdict on a
  // list is made at its first lookup and kept, so the lists must not change while the finder is in
  // use.
  [[nodiscard]] std::optional<std::uint32_t> tf(std::uint32_t term, std::uint32_t slot) {
    const auto& list = postings_[term];
    if (state_[term] == State::Unknown) {
      // Looks for a neighbouring pair that does not strictly ascend, so a repeated slot also
      // counts as unsorted: slots 3, 7, 7 do, while an empty or one-element list is sorted.
      const bool sorted = std::adjacent_find(list.begin(), list.end(), [](auto& a, auto& b) {
                            return a.slot >= b.slot;
                          }) == list.end();
      state_[term] = sorted ? State::Sorted : State::Unsorted;
      if (!sorted) {
        for (const TextPosting& p : list) unsorted_[term].emplace(p.slot, p.tf);
      }
    }
    if (state_[term] == State::Sorted) {
      const auto it =
          std::lower_bound(list.begin(), list.end(), slot,
                           [](const TextPosting& p, std::uint32_t s) { return p.slot < s; });
      if (it == list.end() || it->slot != slot) return std::nullopt;
      return it->tf;
    }
    const auto it = unsorted_[term].find(slot);
    if (it == unsorted_[term].end()) return std::nullopt;
    return it->second;
  }

 private:
  enum class State : std::uint8_t { Unknown, Sorted, Unsorted };
  const std::vector<std::vector<TextPosting>>& postings_;
  std::vector<State> state_;
  std::vector<U32Map<std::uint32_t>> unsorted_;
};

// The id is tested against the bound before the name is read, so an id past the end is simply not
// live.
bool is_live(const TextIndexCore& core, std::uint64_t id) {
  return id < core.term_names.size() && core.term_names[id] != nullptr;
}

}  // namespace

// The binary search needs the terms ascending by id. The second half of the validation may rely on
// it because the first half has already rejected any document that breaks that order.
std::uint32_t TextDocument::tf(std::uint32_t term) const {
  const auto it =
      std::lower_bound(terms.begin(), terms.end(), term,
                       [](const TextTermFrequency& t, std::uint32_t id) { return t.term < id; });
  return it != terms.end() && it->term == term ? it->tf : 0;
}

Status<std::string> text_index_validate(const TextIndexCore& core) {
  const auto fail = [](std::string text) { return std::unexpected(std::move(text)); };
  // One finder serves all documents, so a term's list is tested for order once and not again for
  // each document that holds the term.
  PostingFinder finder(core.postings);

  std::uint64_t document_lengths = 0;
  std::uint64_t forward_pairs = 0;
  for (const auto& [slot, doc] : core.forward) {
    std::uint64_t tf_sum = 0;
    for (std::size_t i = 0; i < doc.terms.size(); ++i) {
      const auto [term, tf] = doc.terms[i];
      if (tf == 0) return fail(fmt::format("doc {} keeps a zero-frequency term {}", slot, term));
      // An equal neighbour fails too, so a term occurs at most once per document: ids 2, 5, 5 are
      // rejected at the third entry.
      if (i > 0 && term <= doc.terms[i - 1].term) {
        return fail(fmt::format("doc {} terms are not strictly ascending", slot));
      }
      if (term >= core.term_names.size()) {
        return fail(fmt::format("doc {} references term id {} beyond the {} term slots", slot, term,
                                core.term_names.size()));
      }
      if (!core.term_names[term]) {
        return fail(fmt::format("doc {} references freed term id {}", slot, term));
      }
      // The two term arrays are compared in size only further down, so the posting array may still
      // be the shorter one here; a term beyond it is reported as having no posting.
      const std::optional<std::uint32_t> posting_tf =
          term < core.postings.size() ? finder.tf(term, slot) : std::nullopt;
      if (!posting_tf) return fail(fmt::format("doc {} term {} has no posting", slot, term));
      if (*posting_tf != tf) {
        return fail(fmt::format("doc {} term {}: forward tf {} != posting tf {}", slot, term, tf,
                                *posting_tf));
      }
      tf_sum += tf;
    }
    // Terms with frequencies 3 and 1 need a length of 4. A document without terms passes with
    // length 0.
    if (tf_sum != doc.length) {
      return fail(fmt::format("doc {} length {} != Σtf {}", slot, doc.length, tf_sum));
    }
    document_lengths += doc.length;
    forward_pairs += doc.terms.size();
  }
  if (core.total_length != document_lengths) {
    return fail(
        fmt::format("total_len {} != Σ doc lengths {}", core.total_length, document_lengths));
  }

  std::uint64_t live = 0;
  std::uint64_t live_postings = 0;
  for (std::uint32_t id = 0; id < core.term_names.size(); ++id) {
    // Freed ids are passed over here; the free list and the id-space count below cover them.
    if (!core.term_names[id]) continue;
    ++live;
    const std::string& name = *core.term_names[id];
    if (id >= core.postings.size()) {
      return fail(fmt::format("term '{}' has no posting list", name));
    }
    const auto& list = core.postings[id];
    if (list.empty()) return fail(fmt::format("term '{}' is interned with no postings", name));
    // The dictionary gives one id per text, so two ids carrying the same name cannot both pass
    // this test.
    const auto back = core.dictionary.find(name);
    if (back == core.dictionary.end() || back->second != id) {
      return fail(fmt::format("term '{}' does not resolve back to id {}", name, id));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const TextPosting& posting = list[i];
      if (i > 0 && posting.slot <= list[i - 1].slot) {
        return fail(fmt::format("term '{}' postings are not strictly ascending", name));
      }
      const auto doc = core.forward.find(posting.slot);
      if (doc == core.forward.end()) {
        return fail(
            fmt::format("term '{}' keeps a posting for unindexed slot {}", name, posting.slot));
      }
      if (doc->second.tf(id) != posting.tf) {
        return fail(fmt::format("term '{}' posting for slot {} disagrees with the forward view",
                                name, posting.slot));
      }
    }
    live_postings += list.size();
  }
  if (live_postings != forward_pairs) {
    return fail(
        fmt::format("postings hold {} entries, the forward view {}", live_postings, forward_pairs));
  }
  // Must come before the free list is checked, which bounds an id by the names but then indexes
  // the postings with it.
  if (core.term_names.size() != core.postings.size()) {
    return fail(fmt::format("{} term names but {} posting lists", core.term_names.size(),
                            core.postings.size()));
  }
  for (const std::uint32_t id : core.free_ids) {
    if (id >= core.term_names.size()) {
      return fail(
          fmt::format("free term id {} is beyond the {} term slots", id, core.term_names.size()));
    }
    if (is_live(core, id)) return fail(fmt::format("term id {} is both live and free", id));
    if (!core.postings[id].empty()) {
      return fail(fmt::format("freed term id {} still has postings", id));
    }
  }
  // Each named id has been found under its own name by now, so a difference means the dictionary
  // holds extra entries, such as 4 entries for 3 named ids.
  if (live != core.dictionary.size()) {
    return fail(
        fmt::format("{} named ids but {} dictionary entries", live, core.dictionary.size()));
  }
  // A slot that is neither named nor on the free list would never be handed out again: 3 live and
  // 1 free id over 5 slots leave one such slot.
  if (live + core.free_ids.size() != core.term_names.size()) {
    return fail(fmt::format("id space leak: {} live + {} free != {} slots", live,
                            core.free_ids.size(), core.term_names.size()));
  }
  return {};
}

}  // namespace tarnel::engine

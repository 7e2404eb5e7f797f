#pragma once
// Reading a text index core back as texts, for comparisons that do not depend on term ids.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/graph/indexes/text_index.h"

namespace tarnel::engine::text_test {

// Slot → (term text → frequency), with the document length under the key "#len".
using DocumentTexts = std::map<std::uint32_t, std::map<std::string, std::uint32_t>>;

inline DocumentTexts document_texts(const TextIndexCore& core) {
  DocumentTexts out;
  for (const auto& [slot, doc] : core.forward) {
    auto& terms = out[slot];
    terms["#len"] = doc.length;
    for (const auto [term, tf] : doc.terms) {
      EXPECT_TRUE(term < core.term_names.size() && core.term_names[term] != nullptr);
      if (term < core.term_names.size() && core.term_names[term])
        terms[*core.term_names[term]] = tf;
    }
  }
  return out;
}

inline std::uint32_t term_id(const TextIndexCore& core, const std::string& text) {
  const auto it = core.dictionary.find(text);
  EXPECT_NE(it, core.dictionary.end()) << text;
  return it == core.dictionary.end() ? ~0u : it->second;
}

}  // namespace tarnel::engine::text_test

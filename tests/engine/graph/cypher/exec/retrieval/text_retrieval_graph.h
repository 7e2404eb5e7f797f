#pragma once
// A corpus of Doc nodes with a stored BM25 text index on Doc.code, on each storage backend, for
// the text retrieval tests.
//
// Doc i is named (and coded) by its body; a Note node follows every `note_every`-th Doc, so Doc
// positions and node indexes differ. The index is written by the fixture writer as a stored text
// index section (postings per term, every indexed Doc as a document) and installed by the
// engine's section loader, so it reads exactly as an index opened from a graph file.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/text_index_section.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::text_retrieval_test {

struct Corpus {
  std::vector<std::string> bodies;
  std::uint32_t note_every = 0;  // 0: no Note nodes
};

struct CorpusGraph {
  match_test::Graph graph;
  std::vector<std::uint32_t> docs;  // node index of each Doc, in Doc order
};

inline CorpusGraph corpus_graph(const Corpus& corpus) {
  CorpusGraph out;
  for (std::size_t i = 0; i < corpus.bodies.size(); ++i) {
    out.docs.push_back(static_cast<std::uint32_t>(out.graph.nodes.size()));
    out.graph.nodes.push_back({"Doc", corpus.bodies[i], static_cast<std::int64_t>(i)});
    if (corpus.note_every != 0 && (i + 1) % corpus.note_every == 0) {
      out.graph.nodes.push_back({"Note", "note " + std::to_string(i), -1});
    }
  }
  return out;
}

// The stored index of Doc.code over every Doc but `left_out`, its bodies split at spaces into
// terms; it has indexed the node slots below `indexed_slots` (all of them when none).
inline std::string doc_index_payload(const CorpusGraph& corpus,
                                     const std::set<std::uint32_t>& left_out = {},
                                     std::optional<std::uint32_t> indexed_slots = std::nullopt,
                                     std::uint64_t auto_refresh_limit = 0) {
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>> postings;
  fixtures::TextIndexFixture index{"Doc", "code", "", 0, 0, auto_refresh_limit, {}, {}, {}};
  index.indexed_slot_count =
      indexed_slots.value_or(static_cast<std::uint32_t>(corpus.graph.nodes.size()));
  for (const std::uint32_t node : corpus.docs) {
    if (left_out.contains(node)) continue;
    index.documents.push_back(node);
    std::map<std::string, std::uint32_t> counts;
    std::istringstream words(corpus.graph.nodes[node].name);
    for (std::string word; words >> word;) ++counts[word];
    for (const auto& [term, tf] : counts) postings[term].emplace_back(node, tf);
  }
  for (auto& [term, list] : postings) index.postings.emplace_back(term, std::move(list));
  return fixtures::text_index_payload({index});
}

inline void install_text_index(DirGraph& graph, const std::string& payload) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
  graph.text_indexes.clear();
  EXPECT_EQ(load_text_index_section({bytes, payload.size()}, graph, {}), 1u);
}

// 100 Docs, a Note after every 9th. Five hold "graph", in this order of BM25 score: d7 (three
// times in four words), d23 (twice), d41, d66 and d90 (once, in ever longer bodies); every body
// holds "filler". d50 is empty of terms but for its name.
inline Corpus hundred_docs() {
  Corpus corpus;
  corpus.note_every = 9;
  for (int i = 0; i < 100; ++i) corpus.bodies.push_back("d" + std::to_string(i) + " filler");
  corpus.bodies[7] = "d7 graph graph graph";
  corpus.bodies[23] = "d23 graph graph filler";
  corpus.bodies[41] = "d41 graph filler";
  corpus.bodies[66] = "d66 graph filler filler filler";
  corpus.bodies[90] = "d90 graph filler filler filler filler filler";
  corpus.bodies[50] = "d50";
  return corpus;
}

}  // namespace tarnel::engine::text_retrieval_test

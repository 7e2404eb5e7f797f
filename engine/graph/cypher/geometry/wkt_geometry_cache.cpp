/*
 * Serves parsed geometries from a two-level table and evicts in order of first insertion; a hit
 * changes nothing, so frequent use does not keep an entry alive. Each stored entry has one record
 * in insertions_, and entries_ and text_bytes_ must change together with both. No lock is held
 * while parsing, so parse must check for the text again when it stores.
 */
#include "engine/graph/cypher/geometry/wkt_geometry_cache.h"

#include <memory>
#include <mutex>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {

Result<SharedGeometry, std::string> WktGeometryCache::parse(std::uint64_t graph_number,
                                                            std::string_view text) {
  {
    std::shared_lock lock(mutex_);
    if (const auto g = graphs_.find(graph_number); g != graphs_.end()) {
      if (const auto it = g->second.find(text); it != g->second.end()) return it->second;
    }
  }
  TARNEL_TRY(Geometry parsed, parse_wkt_geometry(text));
  SharedGeometry shared = std::make_shared<const Geometry>(std::move(parsed));
  std::unique_lock lock(mutex_);
  Texts& texts = graphs_[graph_number];
  const auto [it, inserted] = texts.try_emplace(std::string(text), shared);
  // Another thread stored the text between the two locks; a second insertions_ record would break
  // the one-to-one match.
  if (!inserted) {
    it->second = shared;
    return shared;
  }
  insertions_.emplace_back(graph_number, std::string(text));
  ++entries_;
  text_bytes_ += text.size();
  // The newest entry stays even when its text alone exceeds the byte limit.
  while (entries_ > 1 && (entries_ > max_entries_ || text_bytes_ > max_text_bytes_)) {
    evict_oldest();
  }
  return shared;
}

std::size_t WktGeometryCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_;
}

void WktGeometryCache::evict_oldest() {
  auto [graph_number, text] = std::move(insertions_.front());
  insertions_.pop_front();
  const auto g = graphs_.find(graph_number);
  if (g == graphs_.end()) return;
  if (g->second.erase(text) != 0) {
    --entries_;
    text_bytes_ -= text.size();
  }
  if (g->second.empty()) graphs_.erase(g);
}

WktGeometryCache& wkt_geometry_cache() {
  static WktGeometryCache cache(16384, std::size_t{64} << 20);
  return cache;
}

Result<SharedGeometry, std::string> parse_wkt_cached(const DirGraph& graph, std::string_view text) {
  return wkt_geometry_cache().parse(graph.graph_number, text);
}

}  // namespace tarnel::engine::cypher

/*
 * Wraps an hnswlib index: the constructor fixes the distance space and capacity, rows are then
 * added under the caller's labels, and searches run with the ef last set.
 */
#include "bench/hnsw_peer/hnsw_peer_side.h"

#include <hnswlib/hnswlib.h>

namespace hnsw_peer_bench {

// The peer is used only through its public API (space, addPoint, setEf, searchKnn).
struct PeerIndex::State {
  // Declared before the index, which points into it, so that reverse-order destruction frees the
  // index first.
  std::unique_ptr<hnswlib::SpaceInterface<float>> space;
  std::unique_ptr<hnswlib::HierarchicalNSW<float>> index;
};

PeerIndex::PeerIndex(bool inner_product, std::uint64_t dim, std::uint64_t capacity, std::uint64_t m,
                     std::uint64_t ef_construction)
    : state_(std::make_unique<State>()) {
  if (inner_product) {
    state_->space = std::make_unique<hnswlib::InnerProductSpace>(dim);
  } else {
    state_->space = std::make_unique<hnswlib::L2Space>(dim);
  }
  state_->index = std::make_unique<hnswlib::HierarchicalNSW<float>>(state_->space.get(), capacity,
                                                                    m, ef_construction, 100);
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
PeerIndex::~PeerIndex() = default;

void PeerIndex::add(const float* row, std::uint64_t label) { state_->index->addPoint(row, label); }

void PeerIndex::set_ef(std::uint64_t ef) { state_->index->setEf(ef); }

std::size_t PeerIndex::search(const float* query, std::size_t k,
                              std::vector<std::uint64_t>* labels) {
  auto found = state_->index->searchKnn(query, k);
  // Taken before the loop below empties the queue.
  const std::size_t count = found.size();
  if (labels != nullptr) {
    labels->clear();
    // The farthest hit is on top, so distances 0.1, 0.4 and 0.9 give the label of 0.9 first.
    for (; !found.empty(); found.pop()) labels->push_back(found.top().second);
  }
  return count;
}

}  // namespace hnsw_peer_bench

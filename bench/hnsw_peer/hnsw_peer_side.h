#pragma once
// The measuring peer of hnsw_peer_bench behind a narrow interface, so that its translation unit
// alone is compiled with the peer's instruction-set flags (TARNEL_HNSW_PEER_FLAGS): the data, the
// exact answers and our own side stay compiled as the rest of the tree is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hnsw_peer_bench {

class PeerIndex {
 public:
  // `inner_product`: the inner-product space (unit vectors, for cosine); otherwise squared L2.
  PeerIndex(bool inner_product, std::uint64_t dim, std::uint64_t capacity, std::uint64_t m,
            std::uint64_t ef_construction);
  ~PeerIndex();
  PeerIndex(const PeerIndex&) = delete;
  PeerIndex& operator=(const PeerIndex&) = delete;

  void add(const float* row, std::uint64_t label);
  void set_ef(std::uint64_t ef);
  // Searches for the `k` nearest; their labels go to `labels` when it is given. Answers how many
  // were found.
  std::size_t search(const float* query, std::size_t k, std::vector<std::uint64_t>* labels);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hnsw_peer_bench

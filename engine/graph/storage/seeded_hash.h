#pragma once
// Randomly seeded hashing for tables keyed by indexes that come from files or from users: each
// table draws its own SipHash-1-3 keys, so no input can be crafted to collide in every process.

#include <cstddef>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/siphash.h"

namespace tarnel::engine {

class SeededU32Hash {
 public:
  SeededU32Hash() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    k0_ = engine();
    k1_ = engine();
  }
  std::size_t operator()(std::uint32_t v) const {
    SipHasher13 h(k0_, k1_);
    h.write_u32(v);
    return static_cast<std::size_t>(h.finish());
  }

 private:
  std::uint64_t k0_ = 0;
  std::uint64_t k1_ = 0;
};

template <class V>
using U32Map = std::unordered_map<std::uint32_t, V, SeededU32Hash>;
using U32Set = std::unordered_set<std::uint32_t, SeededU32Hash>;

}  // namespace tarnel::engine

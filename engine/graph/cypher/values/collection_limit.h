#pragma once
// The largest collection one call, operator or expression may build: 256 MiB, counted as 32 bytes
// a value plus the bytes of the texts it holds.

#include <cstdint>

namespace tarnel::engine::cypher {

inline constexpr std::uint64_t kCollectionSafetyBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kValueBytes = 32;

}  // namespace tarnel::engine::cypher

#pragma once
// The shared vector behind a `PropMap` handle. Internal to the value code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct PropMapRep {
  std::atomic<std::size_t> refs{1};
  std::vector<PropEntry> entries;  // sorted by name bytes, names unique
  // `PropMap::expanded_values`, kept by every change of `entries`.
  std::uint64_t expanded = 0;
  // The hash feed's digest of a large map (value_hash.cpp), 0 until first needed; cleared by
  // every change of `entries`. Any thread may fill it: every filler writes the same number.
  mutable std::atomic<std::uint64_t> digest{0};
};

}  // namespace tarnel::engine

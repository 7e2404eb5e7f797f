#pragma once
// The shared vector behind a `PropMap` handle. Internal to the value code.

#include <atomic>
#include <cstddef>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct PropMapRep {
  std::atomic<std::size_t> refs{1};
  std::vector<PropEntry> entries;  // sorted by name bytes, names unique
};

}  // namespace tarnel::engine

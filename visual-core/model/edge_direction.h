#pragma once
// Which edges an expansion follows from a node: leaving it, entering it, or both.

#include <cstdint>

namespace tarnel::visual {

enum class EdgeDirection : std::uint8_t { Out, In, Both };

}  // namespace tarnel::visual

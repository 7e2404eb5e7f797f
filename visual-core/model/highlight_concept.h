#pragma once
// Which interaction set of the shared view a highlight request replaces: the highlighted nodes or
// the selected ones.

#include <cstdint>

namespace tarnel::visual {

enum class HighlightConcept : std::uint8_t { Highlighted, Selected };

}  // namespace tarnel::visual

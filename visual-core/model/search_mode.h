#pragma once
// How a search compares its text with a property value: anywhere inside it, or at its start.

#include <cstdint>

namespace tarnel::visual {

enum class SearchMode : std::uint8_t { Contains, StartsWith };

}  // namespace tarnel::visual

#pragma once
// How a search compares its text with a property value: anywhere inside it, or at its start.

#include <cstdint>
#include <string_view>

namespace tarnel::visual {

enum class SearchMode : std::uint8_t { Contains, StartsWith };

// "contains" or "starts-with".
[[nodiscard]] constexpr std::string_view search_mode_name(SearchMode mode) {
  return mode == SearchMode::StartsWith ? "starts-with" : "contains";
}

}  // namespace tarnel::visual

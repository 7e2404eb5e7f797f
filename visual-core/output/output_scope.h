#pragma once
// Which part of the view a render or an export covers: what the view shows, or every loaded node
// with the relations among them.

#include <cstdint>

namespace tarnel::visual {

enum class OutputScope : std::uint8_t { Visible, LoadedInduced };

}  // namespace tarnel::visual

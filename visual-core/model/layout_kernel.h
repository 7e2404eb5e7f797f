#pragma once
// How the view is arranged. `simulation` is the browser's live layout; `radial`, `islands`,
// `force` and `geo` are static layouts the server computed; `auto` asks the server to choose one.

#include <cstdint>
#include <string_view>

namespace tarnel::visual {

enum class LayoutKernel : std::uint8_t { Auto, Radial, Islands, Force, Geo, Simulation };

// "auto", "radial", "islands", "force", "geo", "simulation".
[[nodiscard]] std::string_view layout_kernel_name(LayoutKernel kernel);

}  // namespace tarnel::visual

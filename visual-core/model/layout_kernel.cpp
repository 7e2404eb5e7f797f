/*
 * Maps a layout kernel to its fixed spelling by table lookup.
 */
#include "visual-core/model/layout_kernel.h"

#include <array>
#include <cstddef>

namespace tarnel::visual {

std::string_view layout_kernel_name(LayoutKernel kernel) {
  // Order must match the enum: Geo is 4 and reads "geo".
  static constexpr std::array<std::string_view, 6> kLayoutKernelNames = {
      "auto", "radial", "islands", "force", "geo", "simulation"};
  return kLayoutKernelNames[static_cast<std::size_t>(kernel)];
}

}  // namespace tarnel::visual

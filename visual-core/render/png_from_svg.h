#pragma once
// A PNG render is the SVG of the same drawing, parsed and rasterised in process: the SVG parser
// lays out its text with the process's font state (png_fonts.h), a 2-D rasteriser paints every
// element into a fully transparent 8-bit RGBA pixmap of the requested size with one SVG unit per
// pixel, and the PNG encoder writes the file. The same SVG and size give the same bytes.
//
// This is the only file that sees the parser's and the rasteriser's headers (and the glib they
// bring); everything else hands it SVG text and gets bytes back.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnel::visual {

// The PNG file of `svg` rasterised on a width x height canvas, or the failure text: "no fonts are
// installed on this machine, ...", "the emitted SVG did not parse, ...: {}", "a {}x{} pixmap could
// not be allocated for this render", "the PNG encoder failed: {}".
[[nodiscard]] std::expected<std::string, std::string> png_from_svg(std::string_view svg,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height);

}  // namespace tarnel::visual

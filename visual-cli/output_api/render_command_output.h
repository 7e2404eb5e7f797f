#pragma once
// The line the `render` subcommand prints after writing a picture: one compact JSON object, keys
// in exactly this order, then a line feed:
//
//   {"out","format","width","height","nodes","links","folded","layout_ms","layout_kernel",
//    "types_shown","types_total","names_shown","truncated","banners","bytes"}
//
// "layout_ms" is rounded to two decimals (halves away from zero) and null when not finite; the
// three counts the renderer may not report are left out then, never null.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/writer.h"
#include "visual-core/model/layout_kernel.h"

namespace tarnel::server {

namespace json = engine::json;

struct RenderCommandOutput {
  std::string out;
  // "png" or "svg".
  std::string format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t nodes = 0;
  std::uint32_t links = 0;
  std::uint32_t folded = 0;
  // Unrounded; rounded when written.
  double layout_ms = 0.0;
  visual::LayoutKernel layout_kernel = visual::LayoutKernel::Auto;
  std::optional<std::uint32_t> types_shown;
  std::optional<std::uint32_t> types_total;
  std::optional<std::uint32_t> names_shown;
  bool truncated = false;
  std::vector<std::string> banners;
  // The written picture's size.
  std::uint64_t bytes = 0;
};

// round(ms * 100) / 100, halves away from zero (3.14159 -> 3.14, 0.125 -> 0.13); a value that is
// not finite stays so (and is written null).
[[nodiscard]] double render_layout_ms_rounded(double ms);

// The member "layout_kernel": the kernel's name.
[[nodiscard]] json::WriteStatus write_layout_kernel_field_json(json::JsonWriter& out,
                                                               visual::LayoutKernel kernel);
// The member "banners": an array of texts.
[[nodiscard]] json::WriteStatus write_banners_field_json(json::JsonWriter& out,
                                                         std::span<const std::string> banners);

[[nodiscard]] json::WriteStatus write_render_command_output_json(json::JsonWriter& out,
                                                                 const RenderCommandOutput& output);

// The printed line: the object above and a line feed.
[[nodiscard]] std::string render_command_output_line(const RenderCommandOutput& output);

}  // namespace tarnel::server

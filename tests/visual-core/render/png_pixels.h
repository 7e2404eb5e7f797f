#pragma once
// Decodes a PNG file with libpng into straight 8-bit RGBA, for the render tests that look at
// pixels.

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::visual::png_pixels {

using Rgba = std::array<int, 4>;

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] Rgba at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// The decoded image, or none when libpng refuses the bytes.
inline std::optional<Pixels> decode(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Pixels pixels;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return pixels;
}

// With TARNEL_TEST_PNG_DIR set, writes `png` there as `name`.png, for a person to look at.
inline void keep_for_viewing(std::string_view name, std::string_view png) {
  if (const char* dir = std::getenv("TARNEL_TEST_PNG_DIR")) {
    std::ofstream(std::string(dir) + "/" + std::string(name) + ".png", std::ios::binary)
        .write(png.data(), static_cast<std::streamsize>(png.size()));
  }
}

// "#rrggbb" as opaque RGBA.
inline Rgba hex(std::string_view text) {
  const auto channel = [&](std::size_t at) {
    return static_cast<int>(std::strtol(std::string(text.substr(at, 2)).c_str(), nullptr, 16));
  };
  return {channel(1), channel(3), channel(5), 255};
}

// Every channel within `tolerance` of the expected one.
inline bool near(const Rgba& got, const Rgba& want, int tolerance) {
  for (std::size_t c = 0; c < 4; ++c) {
    if (std::abs(got[c] - want[c]) > tolerance) return false;
  }
  return true;
}

// `fill` at opacity `alpha` over an opaque `background`.
inline Rgba over(const Rgba& fill, double alpha, const Rgba& background) {
  Rgba out{0, 0, 0, 255};
  for (std::size_t c = 0; c < 3; ++c) {
    out[c] = static_cast<int>(fill[c] * alpha + background[c] * (1 - alpha) + 0.5);
  }
  return out;
}

// How many pixels are within `tolerance` of `want`.
inline std::size_t count_near(const Pixels& pixels, const Rgba& want, int tolerance) {
  std::size_t count = 0;
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    for (std::uint32_t x = 0; x < pixels.width; ++x) {
      if (near(pixels.at(x, y), want, tolerance)) ++count;
    }
  }
  return count;
}

}  // namespace tarnel::visual::png_pixels

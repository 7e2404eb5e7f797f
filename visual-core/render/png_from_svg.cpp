/*
 * Rasterises an SVG string in memory and returns the PNG file's bytes, or a message saying which
 * step failed. The steps run in a fixed order: fonts, parsing, surface, drawing, encoding. Asking
 * for the font state first also builds the font configuration and makes it current before librsvg
 * lays out text. The library objects are held by unique_ptr, so every early return releases them.
 */
#include "visual-core/render/png_from_svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fmt/format.h>
#include <memory>

#include "visual-core/render/png_fonts.h"

namespace tarnel::visual {

namespace {

constexpr std::string_view kNoFontsText =
    "no fonts are installed on this machine, so a PNG of this graph would carry no labels at all. "
    "Render `--format svg` instead — the SVG carries its text as text and picks up fonts wherever "
    "it is opened.";

// A row of four bytes per pixel must fit in 32 bits.
constexpr std::uint32_t kMaxPixmapWidth = 536870911;

struct RsvgHandleUnref {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

std::string pixmap_text(std::uint32_t width, std::uint32_t height) {
  return fmt::format("a {}x{} pixmap could not be allocated for this render", width, height);
}

// Takes the message out of a glib error and frees it.
std::string glib_error_text(GError* error) {
  if (error == nullptr) return "unknown error";
  // The message belongs to the error, so it is copied before the error is freed.
  std::string text = error->message != nullptr ? error->message : "unknown error";
  g_error_free(error);
  return text;
}

// cairo hands over the PNG in pieces, in order. The length is passed explicitly because the data
// may contain zero bytes.
cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::expected<std::string, std::string> png_from_svg(std::string_view svg, std::uint32_t width,
                                                     std::uint32_t height) {
  if (font_fallbacks().faces == 0) return std::unexpected(std::string(kNoFontsText));

  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, RsvgHandleUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (handle == nullptr) {
    return std::unexpected(
        "the emitted SVG did not parse, which is a defect in tarnel-visual's own emitter rather "
        "than in this request: " +
        glib_error_text(error));
  }

  // At four bytes per pixel the widest row is 2147483644 bytes; one more pixel would make
  // 2147483648, past the signed 32-bit maximum.
  if (width == 0 || height == 0 || width > kMaxPixmapWidth) {
    return std::unexpected(pixmap_text(width, height));
  }
  std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  // cairo reports a failed creation through the status of the returned surface, not through a null
  // pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(pixmap_text(width, height));
  }

  // One SVG unit per pixel: the viewport is the document's own size, drawn from the origin.
  double document_width = width;
  double document_height = height;
  gdouble intrinsic_width = 0;
  gdouble intrinsic_height = 0;
  // Without an intrinsic size in pixels the requested size stays in use. With one, the picture is
  // not scaled to the pixmap: an 800 x 600 document in a 1000 x 700 pixmap fills the top left and
  // leaves the rest transparent.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &intrinsic_width, &intrinsic_height)) {
    document_width = intrinsic_width;
    document_height = intrinsic_height;
  }
  {
    // The inner scope ends the drawing context before the surface is flushed and encoded.
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, document_width, document_height};
    // The error pointer can be reused because it is still null after a successful parse, as glib
    // requires on entry.
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      return std::unexpected(
          "the emitted SVG did not parse, which is a defect in tarnel-visual's own emitter rather "
          "than in this request: " +
          glib_error_text(error));
    }
  }
  cairo_surface_flush(surface.get());

  // cairo keeps premultiplied pixels; its PNG writer converts them back to straight RGBA.
  std::string png;
  const cairo_status_t status =
      cairo_surface_write_to_png_stream(surface.get(), append_png_bytes, &png);
  if (status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(std::string("the PNG encoder failed: ") +
                           cairo_status_to_string(status));
  }
  return png;
}

}  // namespace tarnel::visual

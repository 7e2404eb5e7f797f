#pragma once
// The font database behind PNG renders. A PNG is the SVG of the same drawing rasterised in
// process, and its labels need fonts: the machine's installed fonts are scanned once per process,
// on the first PNG render (never for SVG output), into a font configuration of our own that every
// later rasterisation uses. It is the system's configuration plus two aliases, so that a picture
// looks alike on macOS, Windows and Linux machines: sans-serif and monospace each resolve first to
// the earliest family of a preference list that the machine actually has.
//
//   font_fallbacks()                     -> the process-wide font state, built on first use
//   first_installed_family(list, has)    -> the earliest family of `list` that `has` accepts
//   font_family_match(family)            -> the family the font state resolves a name to
//
// The state is built exactly once (concurrent first uses wait for the one build), made the current
// font configuration of the process before it is handed out, and never released.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarnel::visual {

// Preference lists, earliest first.
inline constexpr std::string_view kSansSerifFallbacks[] = {
    "Helvetica Neue", "Helvetica", "Arial",       "Segoe UI",
    "Roboto",         "Noto Sans", "DejaVu Sans", "Liberation Sans"};
inline constexpr std::string_view kMonospaceFallbacks[] = {
    "SF Mono", "Menlo", "Consolas", "DejaVu Sans Mono", "Liberation Mono", "Courier New"};

// The families a generic name starts as, before the preference lists are consulted.
inline constexpr std::string_view kStartingSansSerif = "Arial";
inline constexpr std::string_view kStartingMonospace = "Courier New";

struct FontFallbacks {
  // The family sans-serif and monospace resolve to first.
  std::string sans_serif;
  std::string monospace;
  // The number of font faces the database holds; 0 means no fonts are installed.
  std::size_t faces = 0;
};

// The process-wide font state; the first call builds it.
[[nodiscard]] const FontFallbacks& font_fallbacks();

// The first family of `list` for which `has` answers true, or `fallback` when none does.
[[nodiscard]] std::string first_installed_family(
    std::span<const std::string_view> list, std::string_view fallback,
    const std::function<bool(std::string_view family)>& has);

// The family of the best face the font state offers for `family` (a generic name or a family
// name); empty when the database holds no face.
[[nodiscard]] std::string font_family_match(std::string_view family);

}  // namespace tarnel::visual
